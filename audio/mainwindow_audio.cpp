#include "mainwindow.h"

#include "audiobytes.h"
#include "blocksession.h"
#include "outputchoice.h"
#include "playbackchecker.h"
#include "runstatus.h"
#include "subjectwindow.h"
#include "trialplayer.h"
#include "trialsound.h"
#include "trialstream.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QDebug>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <utility>

void MainWindow::setupAudio()
{
    if (!reactionTimer)
        reactionTimer = new QElapsedTimer;

    audioFormat = playbackFormat(sampleRateHz(data.fs));
    if (!QAudioDeviceInfo::defaultOutputDevice().isFormatSupported(audioFormat))
        qWarning() << "Raw audio format not supported by backend, cannot play audio.";
}

bool MainWindow::checkOutputDevice()
{
    const int rate = sampleRateHz(data.fs);
    const int channels = earChannels(Ear(std::clamp(data.ear, 0, 2)));
    const QAudioDeviceInfo device = outputDevice(data.outputDevice);
    if (!device.isNull() && device.isFormatSupported(playbackFormat(rate, channels))) {
        trialSound->prepare(device, rate); // the run plays there: its lead is learnt meanwhile
        return true;
    }
    qWarning() << "No usable output device:" << data.outputDevice << "->"
               << (device.isNull() ? "none" : device.deviceName()) << "for float32le" << channels
               << "channel(s) at" << rate << "Hz";
    QMessageBox::warning(this, "Warning", outputProblemText(data.outputDevice, channels, rate),
                         QMessageBox::Ok, QMessageBox::NoButton);
    return false;
}

// A trial as its stream plays it. The check is told what the stream holds
// and when its first interval is due, whatever the panel holds by the time
// the trial is presented.
struct MainWindow::PlayedTrial
{
    QVector<TrialInterval> intervals; // samples shared, not copied
    int periodMs = 0;
    int rate = 0;
    int ear = 0;
    QAudioDeviceInfo device; // looked up once: listing the outputs takes time
    int drawnIntervals = 0;  // the layout its deviant was drawn for
    qint64 dueNs = -1;       // interval 1; -1: from the cue when played
    bool playing = false;    // its stream was started and not stopped since

    // The same samples, timing, rate, ear and output.
    bool sameSoundAs(const PlayedTrial &t) const;
};

bool MainWindow::PlayedTrial::sameSoundAs(const PlayedTrial &t) const
{
    if (intervals.size() != t.intervals.size() || periodMs != t.periodMs || rate != t.rate ||
        ear != t.ear || device.deviceName() != t.device.deviceName())
        return false;
    for (int k = 0; k < intervals.size(); ++k)
        if (intervals[k].count != t.intervals[k].count ||
            intervals[k].samples != t.intervals[k].samples)
            return false;
    return true;
}

MainWindow::PlayedTrial MainWindow::trialAsBuilt() const
{
    PlayedTrial t;
    for (int k = 0; k < nIntervals; ++k) {
        const IntervalSound s =
            intervalSound(k, nIntervals, stimSequence, data.nSamples, wavStd.size(), wavDev.size());
        TrialInterval iv;
        iv.samples = intervalSamples(k, s.deviant);
        iv.count = s.count;
        t.intervals.append(iv);
    }
    t.periodMs = trialPeriodMs(data.silentInterval, data.dur);
    // The samples are played at the rate they were built at, whatever the
    // panel says now.
    t.rate = sampleRateHz(wavFs);
    t.ear = std::clamp(data.ear, 0, 2);
    t.device = outputDevice(data.outputDevice);
    t.drawnIntervals = nIntervals;
    return t;
}

void MainWindow::startTrialSound(const PlayedTrial &t)
{
    if (audioFormat.sampleRate() != t.rate)
        audioFormat.setSampleRate(t.rate);
    // One ear: two channels, the stimulus on that one; both: mono as ever.
    const Ear ear = Ear(t.ear);
    audioFormat.setChannelCount(earChannels(ear));
    trialSound->play(t.device, audioFormat, t.intervals, t.periodMs, earChannels(ear),
                     earChannel(ear), t.dueNs);
}

void MainWindow::startNextTrialAhead()
{
    if (runFinished(data))
        return;
    genRandomSequence();
    auto t = std::make_shared<PlayedTrial>(trialAsBuilt());
    // The cue is the answer plus the feedback: interval 1 is due a period
    // after the feedback ends, as it would be with the stream made then.
    t->dueNs = responseClock.takeCue(monotonicNowNs()) + qint64(t->periodMs) * 1000000;
    startTrialSound(*t);
    t->playing = true;
    trialAhead = t;
}

void MainWindow::dropTrialAhead(const char *why)
{
    if (!trialAhead || !trialAhead->playing)
        return;
    qDebug() << "The next trial's stream, started during the feedback, is dropped:" << why;
    // Only its own player: the last trial's may still be playing out what
    // the device holds.
    if (TrialPlayer *p = trialSound->player())
        p->stop();
    trialAhead->playing = false;
}

void MainWindow::playWav()
{
    const std::shared_ptr<PlayedTrial> ahead = std::exchange(trialAhead, nullptr);
    // A trial drawn during the feedback keeps its draw, unless the layout
    // it was drawn for changed meanwhile.
    if (!ahead || ahead->drawnIntervals != data.intervals.count)
        genRandomSequence();
    else if (subjectWindow)
        subjectWindow->setIntervalLayout(data.intervals);
    if (data.reversalCount < data.nReversals) {
        runState = RunState::Presenting;
        PlayedTrial t = trialAsBuilt();
        const TrialPlayer *p = trialSound->player();
        if (ahead && ahead->playing && p && p->isPlaying() && ahead->sameSoundAs(t)) {
            // Presented as its stream plays it.
            t = *ahead;
        } else {
            if (ahead && ahead->playing) {
                qDebug() << "The next trial is made anew: its settings changed, or its stream "
                            "stopped, during the feedback";
                trialSound->stop();
            }
            // Interval 1 is due one period after what started the trial ("I
            // am ready" or the answer, and the feedback), however late this
            // runs.
            t.dueNs = ahead && ahead->dueNs >= 0
                          ? ahead->dueNs
                          : responseClock.takeCue(monotonicNowNs()) + qint64(t.periodMs) * 1000000;
            startTrialSound(t);
        }
        playbackChecker->trialPlays(data.records.size() + 1, t.intervals, t.periodMs, t.rate,
                                    t.dueNs);
    }
    data.nTrials += 1;
    showRunProgress();
}

void MainWindow::endPresentation()
{
    if (runState != RunState::Presenting)
        return;
    runState = RunState::AwaitingAnswer;
    reactionTimer->start();
    // When the last sample played, from the play position, not when the poll
    // saw it.
    const TrialPlayer *p = trialSound->player();
    const qint64 endNs = p && p->stream() ? p->frameTimeNs(p->stream()->endFrame()) : -1;
    responseClock.setSoundEnd(endNs >= 0 ? endNs : monotonicNowNs());
    playbackChecker->trialEnded(endNs);
    // The stream plays silence from here; it is closed a little later, when
    // nothing of the last interval can be left in the device.
    trialSound->release();
    emit soundPlaying(-1);
}

void MainWindow::stopPlayback()
{
    const bool inTrial = runState == RunState::Presenting || runState == RunState::AwaitingAnswer;
    trialSound->stop();
    // A trial started during the feedback keeps its draw; it is made anew,
    // due from what starts it then.
    if (trialAhead) {
        trialAhead->playing = false;
        trialAhead->dueNs = -1;
    }
    if (inTrial)
        playbackChecker->trialDropped();
    if (feedbackTimer)
        feedbackTimer->stop(); // the next trial, due after the feedback, does not come
    intervalIndex = 0;
    // The trial under way was not answered, so it is not counted.
    if (inTrial)
        data.nTrials = std::max(0, data.nTrials - 1);
}

void MainWindow::failTrial(const QString &why)
{
    // A sound fails while it plays; a check may come back while the answer
    // is awaited.
    if (runState != RunState::Presenting && (why.isEmpty() || runState != RunState::AwaitingAnswer))
        return;
    qWarning().noquote() << "Trial" << data.nTrials
                         << "not scored:" << (why.isEmpty() ? QString("a sound failed") : why)
                         << "; it will be played again";
    stopPlayback();
    runState = RunState::AwaitingReady;
    replayTrial = true;
    // Told from the event loop, not from inside the output's report; the
    // listener window offers "I am ready" only once the box is answered, so a
    // trial is never retried on its own.
    QTimer::singleShot(0, this, [this, why] {
        QMessageBox::warning(nullptr, "Warning",
                             why.isEmpty() ? soundFailedText()
                                           : QString("The trial was not played as built (%1). "
                                                     "It was not scored and will be played "
                                                     "again.")
                                                 .arg(why),
                             QMessageBox::Ok, QMessageBox::NoButton);
        if (runState == RunState::AwaitingReady)
            emit presentationFailed();
    });
}

void MainWindow::playbackChecked(int trial, bool playedAsBuilt, const QString &problem)
{
    // Not over a block's break or end, which has taken the run's line's place.
    if (runState != RunState::Idle && runStatus->labelProgress->text() == runLineShown) {
        if (runState == RunState::Finished)
            showRunLine(runResultLine()); // the last trial's check, after the end
        else
            showRunProgress();
    }
    const std::optional<PlaybackChecker::HeldAnswer> held = playbackChecker->releaseAnswer(trial);
    const bool underWay =
        trial == data.records.size() + 1 &&
        (runState == RunState::Presenting || runState == RunState::AwaitingAnswer);
    if (!playedAsBuilt && data.repeatNotPlayedAsBuilt) {
        // Still the trial under way: not scored (its held answer dropped),
        // played again.
        if (underWay)
            failTrial(QString("trial %1: %2").arg(trial).arg(problem));
        else
            qWarning() << "Trial" << trial << "was scored before its check came back";
        return;
    }
    // Counted from now: the next trial is never due before its answer was taken.
    if (held && underWay && runState == RunState::AwaitingAnswer)
        takeAnswer(held->response, std::max(held->respondedNs, monotonicNowNs()),
                   held->reactionTimeMs);
}
