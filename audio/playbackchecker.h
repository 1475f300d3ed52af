#pragma once

#include "monitorrecorder.h"
#include "playbackcheck.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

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
    // anew. Without, the run is "not checked", for `offReason` when given.
    void startRun(bool enabled, CheckSource source, const QString &sourceName, int rate,
                  const QString &offReason = QString());
    // The run is over: the recording stops, once the checks still waiting
    // for it are taken; the counts stay for its description.
    void stopRun();
    // Between startRun and stopRun.
    bool runStarted() const { return m_runStarted; }
    bool recording() const;

    // Trial `trial` (its number when scored) plays `intervals`, interval k
    // (k + 1) x periodMs into its stream, the first due at firstDueNs.
    void trialPlays(int trial, QVector<TrialInterval> intervals, int periodMs, int rate,
                    qint64 firstDueNs);
    // Its sound is over, its last sample played at `playedEndNs` as far as
    // the output tells (-1: not known): it is checked once the recording
    // holds it, searched for where the output played it.
    void trialEnded(qint64 playedEndNs = -1);
    // It stopped unscored: it is not checked.
    void trialDropped();

    // "Repeat trials not played as built": an answer given before its
    // trial's check came back is held until it does, and at most until
    // kHoldSlackMs after the recording was due to be taken; then the trial
    // is "not checked" and the answer is scored.
    struct HeldAnswer
    {
        int trial = 0;
        int response = 0;
        qint64 respondedNs = 0;
        double reactionTimeMs = 0;
    };
    // Trial `trial`'s sound is over and its check is on its way.
    bool checkPending(int trial) const;
    void holdAnswer(const HeldAnswer &answer);
    bool holding() const { return m_held.has_value(); }
    // The answer held for `trial`, now let go; none when there is none.
    std::optional<HeldAnswer> releaseAnswer(int trial);
    static constexpr int kHoldSlackMs = 1500;
    // A recording that received nothing for this long while a trial plays
    // (or waits for its check) is started again, so that later trials are
    // recorded.
    static constexpr int kStallMs = 1000;

    // The recording under way (for a test that measures its clock).
    const MonitorRecorder &recorder() const { return m_recorder; }
    int trialsChecked() const { return m_checked; }
    int playedAsBuilt() const { return m_asBuilt; }
    // A trial's result, when it is known.
    const TrialCheck *result(int trial) const;
    // Every check that came back, in order (a trial played again once each
    // time), onsets timed again as they settle.
    const QVector<TrialCheck> &checkedTrials() const { return m_checks; }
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
    // A trial whose sound is over, until its check is taken: the next trial
    // may already play (a short T and a quick answer), so each keeps its own.
    struct AwaitedCheck
    {
        quint64 id = 0;
        int trial = 0;
        BuiltTrial built;
        qint64 endNs = 0;
        qint64 takeAtNs = 0; // when its recording is taken
    };
    const AwaitedCheck *awaited(int trial) const;
    const AwaitedCheck *awaitedById(quint64 id) const;
    void forget(int trial);
    void stopWhenNoneAwaited();

    void takeRecording(quint64 id);
    void take(int trial, const TrialCheck &check);
    void holdExpired();
    // Restarts a recording that has stopped receiving.
    void watchRecording();
    // Restarts a recording whose source was suspended, once no trial waits
    // for it.
    void restartAfterSuspension();
    // A trial its recording could not check, with the source seen suspended
    // while it played: not played as built, in the interval it hit.
    TrialCheck withSuspension(const TrialCheck &check, const AwaitedCheck &trial) const;
    // Times the onsets of checked trials again once kClockFitSeconds of
    // arrivals after them are in (all that wait, with `all`), for the
    // description's figures; a trial's journal line keeps its check's.
    void retimeSettled(bool all);

    // A checked trial whose onsets wait to be timed again.
    struct Retime
    {
        int check = 0; // in m_checks
        qint64 endNs = 0;
        int recorderStart = 0; // the recording its frames count in
    };

    MonitorRecorder m_recorder;
    bool m_enabled = false;
    bool m_runStarted = false;
    CheckSource m_source = CheckSource::Monitor;
    QString m_sourceName;
    QString m_offReason;
    quint64 m_nextId = 0;
    // The trial playing (from trialPlays to its end, its check or its drop).
    int m_trial = 0;
    BuiltTrial m_built;
    qint64 m_endNs = 0;
    bool m_trialUnderWay = false;
    // Trials over whose checks are not yet taken; one dropped or played
    // again leaves the list.
    QVector<AwaitedCheck> m_awaited;
    bool m_stopWhenTaken = false; // the run is over: stop recording once none is awaited
    std::optional<HeldAnswer> m_held;
    QTimer m_holdTimer;
    QTimer m_watch;
    qint64 m_watchedFrames = -1;
    qint64 m_advancedNs = 0; // when the recording last received frames
    // Every check that came back (a trial played again once each time: the
    // run's worst onset and latencies count them all), and each trial's
    // last one.
    QVector<TrialCheck> m_checks;
    QMap<int, int> m_results; // trial -> its index in m_checks
    QVector<Retime> m_retimes;
    int m_checked = 0;
    int m_asBuilt = 0;
    int m_lastProblemTrial = 0;
};
