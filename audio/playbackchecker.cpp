/*
 * Records the output during a run and turns each trial's recording into a stored verdict. A trial
 * is noted when it plays and queued when it ends; a timer then copies the recording, checkTrial()
 * analyses it on a pool thread, and take() stores and signals the result. The queue of awaited
 * checks ties this together: a timer or analysis whose id has left it is ignored, and after a run
 * the recorder stops only once the queue is empty. Some seconds later, stored onsets are timed
 * again from the arrivals recorded since.
 */
#include "playbackchecker.h"

#include "responseclock.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <utility>

PlaybackChecker::PlaybackChecker(QObject *parent)
    : QObject(parent)
{
    m_holdTimer.setSingleShot(true);
    connect(&m_holdTimer, &QTimer::timeout, this, &PlaybackChecker::holdExpired);
    // Looking four times per kStallMs notices a stall at most about a quarter of that time late.
    m_watch.setInterval(kStallMs / 4);
    connect(&m_watch, &QTimer::timeout, this, &PlaybackChecker::watchRecording);
}

PlaybackChecker::~PlaybackChecker() = default;

void PlaybackChecker::startRun(bool enabled, CheckSource source, const QString &sourceName,
                               int rate, const QString &offReason)
{
    // Nothing of the run before is waited for.
    m_awaited.clear();
    // Cleared before the recorder starts again: a stop still pending from the run before would
    // otherwise end the new recording as soon as the queue is next found empty.
    m_stopWhenTaken = false;
    m_watch.stop();
    m_recorder.stop();
    m_trialUnderWay = false;
    m_held.reset();
    m_holdTimer.stop();
    m_results.clear();
    m_checks.clear();
    m_retimes.clear();
    m_checked = m_asBuilt = m_lastProblemTrial = 0;
    m_enabled = enabled;
    m_runStarted = true;
    m_source = source;
    m_sourceName = sourceName;
    m_offReason = enabled               ? QString()
                  : offReason.isEmpty() ? QStringLiteral("the check was off")
                                        : offReason;
    if (enabled && !m_recorder.start(sourceName, rate))
        m_offReason = QStringLiteral("no sound server to record from");
    // No frame count equals -1, so the first look counts as progress and a new recording gets a
    // full kStallMs before it is judged to stand still.
    m_watchedFrames = -1;
    m_advancedNs = monotonicNowNs();
    if (enabled)
        m_watch.start();
}

void PlaybackChecker::stopRun()
{
    m_runStarted = false;
    m_watch.stop();
    // The last trial's check, still waiting for its recording (the run ends
    // at its answer), keeps the recording until it is taken.
    m_stopWhenTaken = true;
    stopWhenNoneAwaited();
}

void PlaybackChecker::stopWhenNoneAwaited()
{
    if (!m_stopWhenTaken || !m_awaited.isEmpty())
        return;
    m_stopWhenTaken = false;
    // Before the recorder stops, because the retimings still queued read their arrivals from it,
    // even those whose seconds of waiting are not yet over.
    retimeSettled(true);
    m_recorder.stop();
}

bool PlaybackChecker::recording() const
{
    return m_enabled && m_recorder.recording();
}

void PlaybackChecker::trialPlays(int trial, QVector<TrialInterval> intervals, int periodMs,
                                 int rate, qint64 firstDueNs)
{
    // Played again under its number: the earlier playing's check is not taken.
    forget(trial);
    if (!m_enabled)
        return;
    if (m_recorder.failed() && m_offReason.isEmpty()) {
        m_offReason = QString("%1 could not be recorded").arg(m_sourceName);
        qWarning().noquote() << "Playback not checked:" << m_offReason;
    }
    // Has to come before the trial is marked under way, since it does nothing while one is.
    restartAfterSuspension();
    m_trialUnderWay = true;
    // With the trial marked, a recording that stood still while nothing played is started again
    // now, not at the next tick.
    watchRecording();
    if (rate != m_recorder.rate() || m_recorder.failed()) {
        m_recorder.start(m_sourceName, rate);
        m_advancedNs = monotonicNowNs();
    }
    m_trial = trial;
    qint64 last = 0;
    for (int k = 0; k < intervals.size(); ++k) {
        intervals[k].onsetFrame = intervalOnsetFrame(k, periodMs, rate);
        last = std::max(last, intervals[k].onsetFrame + intervals[k].count);
    }
    // The end of the last sample, counted from the first onset. Onsets at frames 0, 24000 and
    // 48000 with 4800 samples each at 48000 Hz give last = 52800, so the end lies 1.1 s after
    // firstDueNs.
    m_endNs =
        firstDueNs + qint64(double(last - intervals.value(0).onsetFrame) * 1e9 / std::max(1, rate));
    m_built = {intervals, firstDueNs, rate};
}

void PlaybackChecker::trialEnded(qint64 playedEndNs)
{
    if (!m_enabled || m_built.intervals.isEmpty())
        return;
    // A stream that began late plays the whole trial late: its intervals
    // are looked for there, their onsets still measured against their due
    // times.
    if (playedEndNs > 0) {
        // The lateness seen at the end is taken to hold from the beginning. Due at 1000 ms with
        // its end reckoned at 2100 ms, a trial that ended at 2140 ms is looked for from 1040 ms.
        m_built.playedFirstNs = m_built.firstDueNs + (playedEndNs - m_endNs);
        m_endNs = playedEndNs;
    }
    // Until its end has been recorded, however late it played.
    const qint64 endNs = std::max(m_endNs, monotonicNowNs());
    // An end already past still leaves kAfterEndMs for the last blocks to arrive; an end far ahead
    // is waited for 10 s at most.
    const qint64 waitMs =
        std::clamp<qint64>((endNs - monotonicNowNs()) / 1000000 + kAfterEndMs, 0, 10000);
    AwaitedCheck a;
    // startRun() leaves this count running, so a timer or analysis left from an earlier run finds
    // no check under its id.
    a.id = ++m_nextId;
    a.trial = m_trial;
    a.built = m_built;
    a.endNs = m_endNs;
    a.takeAtNs = monotonicNowNs() + waitMs * 1000000;
    // Keeps at most one queued check per trial number, which the lookup by trial relies on.
    forget(m_trial);
    m_awaited.append(a);
    const quint64 id = a.id;
    QTimer::singleShot(int(waitMs), this, [this, id] { takeRecording(id); });
}

// The pointer leads into m_awaited: do not use it after forget() or after another check was
// queued.
const PlaybackChecker::AwaitedCheck *PlaybackChecker::awaited(int trial) const
{
    for (const AwaitedCheck &a : m_awaited)
        if (a.trial == trial)
            return &a;
    return nullptr;
}

const PlaybackChecker::AwaitedCheck *PlaybackChecker::awaitedById(quint64 id) const
{
    for (const AwaitedCheck &a : m_awaited)
        if (a.id == id)
            return &a;
    return nullptr;
}

// Checks leave the queue one trial at a time through here, so that the last one to go also stops
// the recorder of an ended run. Only startRun() empties the queue directly, as it stops the
// recorder itself.
void PlaybackChecker::forget(int trial)
{
    m_awaited.erase(std::remove_if(m_awaited.begin(), m_awaited.end(),
                                   [trial](const AwaitedCheck &a) { return a.trial == trial; }),
                    m_awaited.end());
    stopWhenNoneAwaited();
}

void PlaybackChecker::trialDropped()
{
    forget(m_trial);
    // With no intervals left, a trialEnded() that still comes for this trial queues nothing.
    m_built = {};
    m_trialUnderWay = false;
    m_held.reset();
    m_holdTimer.stop();
}

void PlaybackChecker::restartAfterSuspension()
{
    // A new recording counts its frames anew, which would spoil the one a playing or awaited trial
    // depends on; hence only between trials.
    if (!m_enabled || !m_runStarted || m_trialUnderWay || !m_awaited.isEmpty() ||
        !m_recorder.sourceWasSuspended())
        return;
    qWarning().noquote() << "The recorded source" << m_sourceName
                         << "was suspended: its recording is started again";
    m_recorder.start(m_sourceName, m_recorder.rate());
    m_watchedFrames = -1;
    m_advancedNs = monotonicNowNs();
}

// Turns a check that could not be made into a failed one when the suspension fell between the
// trial's first onset and its end. A check that was made keeps its own verdict.
TrialCheck PlaybackChecker::withSuspension(const TrialCheck &check, const AwaitedCheck &trial) const
{
    const qint64 at = m_recorder.suspendedAtNs();
    const BuiltTrial &b = trial.built;
    if (check.checked || at <= 0 || b.intervals.isEmpty() || b.rate <= 0)
        return check;
    const qint64 firstNs = b.playedFirstNs > 0 ? b.playedFirstNs : b.firstDueNs;
    if (at < firstNs || at > trial.endNs)
        return check;
    // The interval that had begun when the server told of it.
    int k = 0;
    // With the first onset at 1000 ms and 500 ms between onsets, a suspension at 1700 ms stops at
    // k = 1 (1500 is past, 2000 is not) and is told as interval 2.
    while (k + 1 < b.intervals.size() &&
           firstNs + (b.intervals[k + 1].onsetFrame - b.intervals[0].onsetFrame) * 1000000000 /
                         b.rate <=
               at)
        ++k;
    TrialCheck hit = check;
    hit.checked = true;
    hit.playedAsBuilt = false;
    hit.problem = QString("the output was suspended in interval %1").arg(k + 1);
    return hit;
}

void PlaybackChecker::watchRecording()
{
    retimeSettled(false);
    restartAfterSuspension();
    if (!m_enabled || !m_runStarted || m_recorder.failed())
        return;
    const qint64 now = monotonicNowNs();
    const qint64 frames = m_recorder.framesRecorded();
    // Compared for difference, not growth, as the count falls back when the recording starts
    // again.
    if (frames != m_watchedFrames) {
        m_watchedFrames = frames;
        m_advancedNs = now;
    }
    if (now - m_advancedNs < qint64(kStallMs) * 1000000)
        return;
    // Only while a trial plays or waits for its check: a monitor may well
    // stand still while nothing plays (a server suspending an idle sink).
    if (!m_recorder.recording() || (!m_trialUnderWay && m_awaited.isEmpty()))
        return;
    qWarning().noquote() << "The recording of" << m_sourceName << "received nothing for"
                         << (now - m_advancedNs) / 1000000 << "ms: started again";
    m_recorder.start(m_sourceName, m_recorder.rate());
    m_watchedFrames = -1;
    m_advancedNs = now;
}

bool PlaybackChecker::checkPending(int trial) const
{
    return m_enabled && awaited(trial);
}

void PlaybackChecker::holdAnswer(const HeldAnswer &answer)
{
    m_held = answer;
    const AwaitedCheck *a = awaited(answer.trial);
    // The hold lasts until the recording is taken plus kHoldSlackMs for the analysis. With no
    // check awaited only the slack runs, and holdExpired() then does nothing.
    const qint64 takeAtNs = a ? a->takeAtNs : monotonicNowNs();
    const qint64 leftMs = (takeAtNs - monotonicNowNs()) / 1000000 + kHoldSlackMs;
    m_holdTimer.start(int(std::clamp<qint64>(leftMs, 0, 10000 + kHoldSlackMs)));
}

std::optional<PlaybackChecker::HeldAnswer> PlaybackChecker::releaseAnswer(int trial)
{
    if (!m_held || m_held->trial != trial)
        return std::nullopt;
    m_holdTimer.stop();
    // Empties the hold as it hands the answer over, so a second call for the same trial gets
    // nothing.
    return std::exchange(m_held, std::nullopt);
}

void PlaybackChecker::holdExpired()
{
    if (!m_held || !awaited(m_held->trial))
        return;
    // The analysis still under way is not taken: the trial is scored as not
    // checked, and counted so.
    forget(m_held->trial);
    TrialCheck none;
    none.problem = "its check did not come back in time";
    // The number is passed by value, so the hold may be released while take() signals the result.
    take(m_held->trial, none);
}

void PlaybackChecker::takeRecording(quint64 id)
{
    const AwaitedCheck *a = awaitedById(id);
    if (!a)
        return;
    if (!m_recorder.recording()) {
        // Told as not checked, never passed over: the source went away (a
        // sink suspended on PipeWire ends its monitor's stream).
        TrialCheck none;
        none.problem = "the recording stopped";
        take(a->trial, none);
        return;
    }
    // Copied, as the analysis runs on another thread and the queued check may be forgotten
    // meanwhile.
    const BuiltTrial built = a->built;
    const int rate = built.rate;
    // From half a second before the first interval was due, for the search
    // and the arrivals that time it, to what has been recorded.
    const qint64 firstNs = built.playedFirstNs > 0 ? std::min(built.firstDueNs, built.playedFirstNs)
                                                   : built.firstDueNs;
    const qint64 from = m_recorder.frameAt(firstNs) - rate;
    // With the arrivals of the seconds before, which pin down the clock.
    const Recording r =
        m_recorder.snapshot(from, m_recorder.framesRecorded(), 0, qint64(rate) * kClockFitSeconds);
    const CheckSource source = m_source;
    // Tells which recording the result's frame numbers belong to. Read now, because the recorder
    // may be started again before the analysis is done.
    const int recorderStart = m_recorder.starts();
    auto *watcher = new QFutureWatcher<TrialCheck>(this);
    connect(watcher, &QFutureWatcher<TrialCheck>::finished, this,
            [this, watcher, id, recorderStart] {
                watcher->deleteLater();
                // Not when its trial was dropped, played again or timed out
                // meanwhile.
                const AwaitedCheck *still = awaitedById(id);
                if (!still)
                    return;
                // Both are read before take(), which removes the queued check and appends the
                // result at this very index.
                const qint64 endNs = still->endNs;
                const int index = m_checks.size();
                take(still->trial, withSuspension(watcher->result(), *still));
                // Unless what the check told started another run meanwhile.
                if (index < m_checks.size() && m_checks[index].checked)
                    m_retimes.append({index, endNs, recorderStart});
            });
    // Set only after the connection above, so that an analysis finishing at once is not missed.
    watcher->setFuture(
        QtConcurrent::run([built, r, source] { return checkTrial(built, r, source); }));
}

void PlaybackChecker::take(int trial, const TrialCheck &check)
{
    // A trial checked again under its number points to the newest result; the earlier one stays in
    // m_checks and in the run's totals.
    m_results[trial] = m_checks.size();
    m_checks.append(check);
    forget(trial);
    if (trial == m_trial)
        m_trialUnderWay = false;
    restartAfterSuspension();
    if (!check.checked) {
        qWarning().noquote() << "Trial" << trial << "not checked:" << check.problem;
        // Signalled as if played as built, with no problem text, so that a missing recording is
        // not told as a playback fault. It enters neither m_checked nor m_asBuilt.
        emit trialChecked(trial, true, QString());
        return;
    }
    ++m_checked;
    if (check.playedAsBuilt) {
        ++m_asBuilt;
    } else {
        m_lastProblemTrial = trial;
        qWarning().noquote()
            << QString("Trial %1 not played as built: %2").arg(trial).arg(check.problem);
    }
    // Comes last, after the counts are up to date: a listener may start another run from here,
    // which clears them.
    emit trialChecked(trial, check.playedAsBuilt, check.problem);
}

void PlaybackChecker::retimeSettled(bool all)
{
    const qint64 now = monotonicNowNs();
    const int rate = m_recorder.rate();
    const qint64 reach = qint64(rate) * kClockFitSeconds;
    for (int i = 0; i < m_retimes.size();) {
        const Retime t = m_retimes[i];
        // The blocks that time an onset reach kClockFitSeconds past it. For a trial that ended at
        // 20 s they are complete at 25 s, and the first look from then on times it again.
        if (!all && now < t.endNs + qint64(kClockFitSeconds) * 1000000000) {
            ++i;
            continue;
        }
        // Removed whether or not it can still be used; `i` stays, as the next entry has moved into
        // its place.
        m_retimes.remove(i);
        // A recording started again since counts its frames anew.
        if (t.recorderStart != m_recorder.starts())
            continue;
        TrialCheck &check = m_checks[t.check];
        qint64 first = -1, last = -1;
        for (const IntervalCheck &c : check.intervals)
            if (c.found) {
                first = first < 0 ? c.frame : std::min(first, c.frame);
                last = std::max(last, c.frame);
            }
        if (first < 0)
            continue;
        // Changes the stored result in place, so the objects built later carry the new times,
        // while the verdict already signalled stands. The span covers the found onsets and the
        // clock fit's reach on both sides.
        retimeOnsets(check, m_recorder.arrivals(first - reach, last + reach));
    }
}

// The pointer leads into m_checks and does not outlast the next take() or startRun().
const TrialCheck *PlaybackChecker::result(int trial) const
{
    const auto it = m_results.constFind(trial);
    return it == m_results.constEnd() ? nullptr : &m_checks[it.value()];
}

QString PlaybackChecker::statusText() const
{
    if (!m_enabled || !m_offReason.isEmpty())
        return QStringLiteral("playback not checked");
    if (m_checked == 0)
        return QString();
    QString text = QString("played as built: %1 of %2").arg(m_asBuilt).arg(m_checked);
    // After startRun() the number is 0, for which no result is found unless a trial bears that
    // number, so the text then ends with the counts.
    if (const TrialCheck *c = result(m_lastProblemTrial))
        text += QString("; trial %1: %2").arg(m_lastProblemTrial).arg(c->problem);
    return text;
}

QJsonObject PlaybackChecker::trialObject(int trial) const
{
    const TrialCheck *c = result(trial);
    if (!c)
        return {};
    QJsonObject o;
    o["checked"] = c->checked;
    if (!c->checked) {
        o["reason"] = c->problem;
        return o;
    }
    o["playedAsBuilt"] = c->playedAsBuilt;
    if (!c->playedAsBuilt)
        o["problem"] = c->problem;
    o["worstOnsetErrorMs"] = c->worstOnsetErrorMs;
    o["worstInterOnsetErrorSamples"] = c->worstIoiErrorSamples;
    o["worstLevelErrorDb"] = c->worstLevelDb;
    if (m_source == CheckSource::Input)
        o["latencySpreadMs"] = c->latencySpreadMs;
    return o;
}

QJsonObject PlaybackChecker::descriptionObject() const
{
    QJsonObject o;
    if (!m_enabled || !m_offReason.isEmpty() || m_checked == 0) {
        o["checked"] = false;
        o["reason"] = !m_offReason.isEmpty() ? m_offReason
                                             : QStringLiteral("no trial's recording was checked");
        return o;
    }
    o["checked"] = true;
    o["source"] =
        m_source == CheckSource::Input ? QString("input %1").arg(m_sourceName) : m_sourceName;
    o["trialsChecked"] = m_checked;
    o["playedAsBuilt"] = m_asBuilt;
    double worstOnsetMs = 0, worstLevelDb = 0;
    int worstIoi = 0;
    double latencySum = 0, latencyMin = 1e300, latencyMax = -1e300;
    int latencies = 0;
    for (const TrialCheck &check : m_checks) {
        if (!check.checked)
            continue;
        // Compared by size but kept with its sign: of +0.4 and -0.7 ms, -0.7 is told.
        if (std::abs(check.worstOnsetErrorMs) > std::abs(worstOnsetMs))
            worstOnsetMs = check.worstOnsetErrorMs;
        if (std::abs(check.worstIoiErrorSamples) > std::abs(worstIoi))
            worstIoi = check.worstIoiErrorSamples;
        if (std::abs(check.worstLevelDb) > std::abs(worstLevelDb))
            worstLevelDb = check.worstLevelDb;
        for (const IntervalCheck &c : check.intervals) {
            if (!c.found)
                continue;
            // Pooled over the run's intervals, not averaged from the trials' own spreads: one
            // trial at 10.0 to 10.2 ms and another at 12.0 to 12.1 ms give a spread of 2.1 ms.
            latencyMin = std::min(latencyMin, c.latencyMs);
            latencyMax = std::max(latencyMax, c.latencyMs);
            latencySum += c.latencyMs;
            ++latencies;
        }
    }
    o["worstOnsetErrorMs"] = worstOnsetMs;
    o["worstInterOnsetErrorSamples"] = worstIoi;
    o["worstLevelErrorDb"] = worstLevelDb;
    // Without an interval found, the mean would divide by zero and the spread would come from the
    // starting values of 1e300.
    if (m_source == CheckSource::Input && latencies > 0) {
        o["latencyMeanMs"] = latencySum / latencies;
        o["latencySpreadMs"] = latencyMax - latencyMin;
    }
    return o;
}
