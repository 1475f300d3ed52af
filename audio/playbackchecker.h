#pragma once

#include "monitorrecorder.h"
#include "playbackcheck.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QTimer>

#include <memory>

// The check of what was played during a run: records the output's monitor
// (or an input) from the run's start, and once a trial's sound is over,
// checks it (checkTrial) on a worker thread; keeps each trial's result and
// the run's counts for the line under the charts, the journal and the
// description. Never in a trial's way: nothing here waits for the server or
// the analysis on the GUI thread.
class PlaybackChecker : public QObject
{
    Q_OBJECT

public:
    explicit PlaybackChecker(QObject *parent = nullptr);
    ~PlaybackChecker() override;

    // A run starts: with `enabled`, records `sourceName` (a sink's monitor,
    // MonitorRecorder::monitorOf, or an input) at `rate` Hz; the counts start
    // anew. Without, the run is "not checked".
    void startRun(bool enabled, CheckSource source, const QString &sourceName, int rate);
    // The run is over: the recording stops; the counts stay for its description.
    void stopRun();
    bool recording() const;

    // Trial `trial` (its number when scored) plays `intervals`, interval k
    // (k + 1) x periodMs into its stream, the first due at firstDueNs.
    void trialPlays(int trial, QVector<TrialInterval> intervals, int periodMs, int rate,
                    qint64 firstDueNs);
    // Its sound is over: it is checked once the recording holds it.
    void trialEnded();
    // It stopped unscored: it is not checked.
    void trialDropped();

    int trialsChecked() const { return m_checked; }
    int playedAsBuilt() const { return m_asBuilt; }
    // A trial's result, when it is known.
    const TrialCheck *result(int trial) const;
    // "played as built: 23 of 23", with the last trial that was not
    // ("; trial 7: 128 samples missing in interval 3"); "playback not checked"
    // when off or without a recording; empty before any trial.
    QString statusText() const;
    // A trial's `playback` for its journal line; empty when not known.
    QJsonObject trialObject(int trial) const;
    // The description's `playback`.
    QJsonObject descriptionObject() const;

    // How long after a trial's expected end its recording is taken: the
    // source's latency and a fragment, and enough arrivals after the end to
    // time it.
    static constexpr int kAfterEndMs = 2 * MonitorRecorder::kFragmentMs + 420;

signals:
    void trialChecked(int trial, bool playedAsBuilt, const QString &problem);

private:
    void takeRecording(quint64 generation);
    void take(int trial, const TrialCheck &check);

    MonitorRecorder m_recorder;
    bool m_enabled = false;
    CheckSource m_source = CheckSource::Monitor;
    QString m_sourceName;
    QString m_offReason;
    quint64 m_generation = 0; // a trial dropped or replaced is not taken
    int m_trial = 0;
    BuiltTrial m_built;
    qint64 m_endNs = 0;
    QMap<int, TrialCheck> m_results;
    int m_checked = 0;
    int m_asBuilt = 0;
    int m_lastProblemTrial = 0;
    double m_worstOnsetMs = 0;
    int m_worstIoi = 0;
    double m_worstLevelDb = 0;
    double m_latencySum = 0, m_latencyMin = 0, m_latencyMax = 0;
    int m_latencyCount = 0;
};
