/*
 * Fits a finished run's trials on a worker thread and keeps the outcome both as a JSON object and
 * as text. start() copies the run, hands its records and options to the worker and returns; take()
 * turns the fit into both forms and emits ready(). take() is reached through the watcher's
 * finished signal or directly from object(), whichever comes first. The text helpers and
 * fitOptionsForRun() work from their arguments alone and touch none of the object's state.
 */
#include "runanalysis.h"

#include "intervallayout.h"
#include "methodestimate.h"
#include "runprogress.h"
#include "trackanalysis.h"
#include "trackrule.h"

#include <QDebug>
#include <QtConcurrent>

#include <cmath>

RunAnalysis::RunAnalysis(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<PsychometricFit>::finished, this, &RunAnalysis::take);
}

RunAnalysis::~RunAnalysis()
{
    // The worker holds only its own copies; it is waited for, not cancelled.
    m_watcher.waitForFinished();
}

void RunAnalysis::start(const Data &run, quint32 seed)
{
    // Waits for an earlier worker that is still running, so a second start() blocks until the
    // first fit is done.
    clear();
    m_run = run;
    // The lambda captures these two by value, so the worker never reads m_run, which a later
    // start() overwrites.
    const QVector<Record> records = run.records;
    const FitOptions options = fitOptionsForRun(run, seed);
    m_watcher.setFuture(
        QtConcurrent::run([records, options] { return fitPsychometric(records, options); }));
    m_pending = true;
}

void RunAnalysis::clear()
{
    if (m_watcher.isRunning()) {
        // A result for a run that is no longer shown is not wanted.
        disconnect(&m_watcher, nullptr, this, nullptr);
        m_watcher.waitForFinished();
        // The disconnect dropped the constructor's connection; without this one the next run's
        // result would be taken only through object().
        connect(&m_watcher, &QFutureWatcher<PsychometricFit>::finished, this, &RunAnalysis::take);
    }
    m_watcher.setFuture(QFuture<PsychometricFit>());
    m_pending = false;
    m_hasResult = false;
    m_object = QJsonObject();
    m_summary.clear();
}

QJsonObject RunAnalysis::object()
{
    if (!m_hasResult && m_pending) {
        // Waiting blocks the event loop that would deliver the finished signal, so take() is
        // called here by hand. ready() is then emitted before object() returns, and a signal
        // delivered later finds m_hasResult set.
        m_watcher.waitForFinished();
        take();
    }
    return m_object;
}

void RunAnalysis::take()
{
    // An empty future, as set by clear(), counts as finished in Qt, so the result count is checked
    // before result() is read.
    if (m_hasResult || !m_watcher.future().isFinished() || m_watcher.future().resultCount() == 0)
        return;
    const PsychometricFit fit = m_watcher.result();
    m_pending = false;
    m_object = analysisObject(m_run, m_run.track, fit);
    m_summary = analysisSummaryText(m_run, fit);
    // The other methods' own estimate beside the fit; the weighted up-down
    // rule's is the reversal mean already there.
    if (m_run.track.method != TrackMethod::WeightedUpDown) {
        const MethodEstimate e = methodEstimate(m_run, fit);
        const double scale = shownUnitScale(m_run);
        m_object["methodEstimate"] = methodEstimateObject(e, scale);
        m_summary += '\n' + methodEstimateText(e, scale, m_run.mainParameter == 0 ? "Hz" : "%");
    }
    // Set before ready() is emitted, so that a slot calling object() gets the completed object at
    // once.
    m_hasResult = true;
    qInfo().noquote() << "Run analysis:" << QString(m_summary).replace('\n', "; ");
    emit ready();
}

namespace {
QString shown(double v, const Data &run)
{
    return shownValueText(v * shownUnitScale(run), run.mainParameter);
}

QString percent(double share)
{
    return std::isfinite(share) ? QString::number(share * 100, 'f', 0) + " %" : "–";
}
} // namespace

QString analysisSummaryText(const Data &run, const PsychometricFit &fit)
{
    QStringList lines;
    const ReversalSummary r = summarizeReversals(run.reversalValues, run.reversalCount,
                                                 run.nReversalsToCalc, run.mainParameter);
    QString reversals =
        r.used > 0 ? QString("Reversal mean %1 of %2 reversals").arg(shown(r.mean, run)).arg(r.used)
                   : QString("No reversal to average");
    if (r.capped > 0)
        reversals += QString(", %1 of them at the limit").arg(r.capped);
    if (stoppedByTrialLimit(run, run.track))
        reversals += QString("; stopped after %1 trials").arg(run.records.size());
    lines << reversals + '.';
    if (fit.ok()) {
        QString f = QString("Fit: threshold %1").arg(shown(fit.threshold(), run));
        if (fit.resamples > 0)
            f += QString(", 95 % CI %1 to %2")
                     .arg(shown(fit.ciLow(), run), shown(fit.ciHigh(), run));
        // A step between two values presented: the slope is only its bound.
        f += QString(", slope %1%2 per dB, lapse %3 %.")
                 .arg(QString::number(fit.function.slopePerDb, 'g', 3),
                      fit.slopeAtUpperBound ? " or steeper" : "")
                 .arg(QString::number(fit.function.lapse * 100, 'f', 1));
        lines << f;
    } else {
        lines << "No fit: " + fit.fitProblem + (fit.fitProblem.endsWith('.') ? "" : ".");
    }
    lines << intervalBiasText(intervalBias(run.records, run.intervals.positions));
    return lines.join('\n');
}

// Shares of 0.3, 0.4 and 0.3 at positions 1 to 3 begin the line with: Answered "1" in 30 %, "2" in
// 40 %, "3" in 30 % of trials. A position without trials of its own shows a dash for its share
// correct.
QString intervalBiasText(const IntervalBias &b)
{
    QStringList answered, correct;
    for (int i = 0; i < b.positions.size(); ++i) {
        answered << QString("\"%1\" in %2").arg(b.positions[i]).arg(percent(b.answered.value(i)));
        correct << QString("in %1: %2").arg(b.positions[i]).arg(percent(b.correctWhere.value(i)));
    }
    // Two answers: one share says the bias, the other is its complement.
    const QString first = b.positions.size() == 2
                              ? QString("\"%1\" answered in %2 of trials")
                                    .arg(b.positions[0])
                                    .arg(percent(b.answered.value(0)))
                              : "Answered " + answered.join(", ") + " of trials";
    return first + "; correct with the deviant " + correct.join(", ") + '.';
}

FitOptions fitOptionsForRun(const Data &run, quint32 seed)
{
    FitOptions o;
    o.targetPercent = run.track.targetPercent;
    // Guessing is right once in as many times as there are answers.
    o.guessRate = chanceRate(run.intervals);
    o.seed = seed;
    // The start value is read from the first record, so there must be one, and the design knows
    // only parameters 0 and 1. Otherwise it stays not valid and the bootstrap keeps the values
    // presented.
    if (!run.records.isEmpty() && (run.mainParameter == 0 || run.mainParameter == 1)) {
        o.design.valid = true;
        o.design.mainParameter = run.mainParameter;
        o.design.startValue = run.records.first().parameterValue;
        o.design.nReversals = run.nReversals;
        o.design.rule = run.track;
    }
    return o;
}
