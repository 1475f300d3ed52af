#pragma once

#include "data.h"
#include "psychometricfit.h"

#include <QFutureWatcher>
#include <QJsonObject>
#include <QObject>
#include <QString>

// What a finished run's trials say beyond its reversal mean: the fitted
// psychometric function with its bootstrap interval and the interval bias,
// computed on a worker thread so that the window stays responsive, then kept
// for the run's description and the experimenter's result.
class RunAnalysis : public QObject
{
    Q_OBJECT

public:
    explicit RunAnalysis(QObject *parent = nullptr);
    ~RunAnalysis() override;

    // Starts the analysis of `run` (its records, reversals and rule); the
    // bootstrap is seeded from `seed`, so a run's interval is reproducible.
    // What an earlier start computed is dropped.
    void start(const Data &run, quint32 seed);
    // Nothing to show: a new run is under way.
    void clear();
    // From start until its result is taken: also after the worker is done
    // but before its finished signal has been delivered.
    bool isRunning() const { return m_pending; }
    bool hasResult() const { return m_hasResult; }

    // The description's `analysis` object; waits for the worker if it is
    // still running. Empty when nothing was started.
    QJsonObject object();
    // The experimenter's lines: reversals used and capped, the trial limit,
    // the fit with its interval, slope and lapse (or why there is none), and
    // the interval bias. Empty before the result.
    QString summary() const { return m_summary; }

signals:
    // The result is in: object() and summary() give it.
    void ready();

private:
    void take();

    QFutureWatcher<PsychometricFit> m_watcher;
    Data m_run;
    bool m_pending = false;
    bool m_hasResult = false;
    QJsonObject m_object;
    QString m_summary;
};

// The experimenter's lines for `run` and its fit (see RunAnalysis::summary).
QString analysisSummaryText(const Data &run, const PsychometricFit &fit);

// The bias line: how often each answerable position was answered and the
// share correct with the deviant at each; with two positions
// "\"2\" answered in 52 % of trials; correct with the deviant in 2: 70 %, in 3: 66 %."
QString intervalBiasText(const IntervalBias &b);

// The fit's options for a finished run: its rule's target, the bootstrap's
// resamples and seed, and the track as it was run, for the bootstrap to run
// it again.
FitOptions fitOptionsForRun(const Data &run, quint32 seed);
