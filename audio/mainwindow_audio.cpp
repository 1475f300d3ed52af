#include "mainwindow.h"

#include "audiobytes.h"
#include "outputchoice.h"
#include "playbackchecker.h"
#include "trialplayer.h"
#include "trialsound.h"
#include "trialstream.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QDebug>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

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

void MainWindow::playWav()
{
    genRandomSequence();
    if (data.reversalCount < data.nReversals) {
        runState = RunState::Presenting;
        // The samples are played at the rate they were built at, whatever
        // the panel says now.
        const int rate = sampleRateHz(wavFs);
        if (audioFormat.sampleRate() != rate)
            audioFormat.setSampleRate(rate);
        // One ear: two channels, the stimulus on that one; both: mono as ever.
        const Ear ear = Ear(std::clamp(data.ear, 0, 2));
        audioFormat.setChannelCount(earChannels(ear));
        QVector<TrialInterval> intervals;
        for (int k = 0; k < nIntervals; ++k) {
            const IntervalSound s = intervalSound(k, nIntervals, stimSequence, data.nSamples,
                                                  wavStd.size(), wavDev.size());
            TrialInterval iv;
            iv.samples = intervalSamples(k, s.deviant); // shared, not copied
            iv.count = s.count;
            intervals.append(iv);
        }
        // Interval 1 is due one period after what started the trial ("I am
        // ready" or the answer, and the feedback), however late this runs.
        const int periodMs = trialPeriodMs(data.silentInterval, data.dur);
        const qint64 dueNs = responseClock.takeCue(monotonicNowNs()) + qint64(periodMs) * 1000000;
        trialSound->play(outputDevice(data.outputDevice), audioFormat, intervals, periodMs,
                         earChannels(ear), earChannel(ear), dueNs);
        playbackChecker->trialPlays(data.records.size() + 1, intervals, periodMs, rate, dueNs);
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
    if (runState != RunState::Finished && runState != RunState::Idle)
        showRunProgress();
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
