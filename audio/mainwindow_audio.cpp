#include "mainwindow.h"

#include "audiobytes.h"
#include "outputchoice.h"
#include "trialplayer.h"
#include "trialstream.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QDebug>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {
// How long a finished trial's output plays on (silence) before it is closed:
// the play position is the frame the server took, and what the device still
// holds of the last interval must not be cut.
constexpr int kReleaseMs = TrialPlayer::kBufferMs + 100;
} // namespace

void MainWindow::setupAudio()
{
    nIntervals = 4;
    intervalIndex = 0;
    stimSequence.resize(nIntervals);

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
    if (!device.isNull() && device.isFormatSupported(playbackFormat(rate, channels)))
        return true;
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
        trialPeriod = trialPeriodMs(data.silentInterval, data.dur);
        runState = RunState::Presenting;
        startTrialSound();
    }
    data.nTrials += 1;
    showRunProgress();
}

void MainWindow::startTrialSound()
{
    // The samples are played at the rate they were built at, whatever the
    // panel says now.
    const int rate = sampleRateHz(wavFs);
    if (audioFormat.sampleRate() != rate)
        audioFormat.setSampleRate(rate);
    // One ear: two channels, the stimulus on that one; both: mono as ever.
    const Ear ear = Ear(std::clamp(data.ear, 0, 2));
    audioFormat.setChannelCount(earChannels(ear));

    QVector<TrialInterval> intervals;
    for (int k = 0; k < nIntervals; ++k) {
        const IntervalSound s =
            intervalSound(k, nIntervals, stimSequence, data.nSamples, wavStd.size(), wavDev.size());
        TrialInterval iv;
        iv.samples = intervalSamples(k, s.deviant); // shared, not copied
        iv.count = s.count;
        iv.onsetFrame = intervalOnsetFrame(k, trialPeriod, rate);
        intervals.append(iv);
    }

    // A finished trial's player may still be playing out its silence; it
    // goes on its own. Only the new one speaks for the trial.
    if (trialPlayer)
        disconnect(trialPlayer, nullptr, this, nullptr);
    auto *player = new TrialPlayer(this);
    trialPlayer = player;
    connect(player, &TrialPlayer::intervalStarted, this, [this](int number) {
        intervalIndex = number;
        emit soundPlaying(number);
    });
    connect(player, &TrialPlayer::finished, this, &MainWindow::endPresentation);
    connect(player, &TrialPlayer::failed, this, [this, player] {
        if (player == trialPlayer)
            failTrial();
    });
    const QAudioDeviceInfo device = outputDevice(data.outputDevice);
    if (!device.isNull())
        playedDevice = device.deviceName();
    player->start(device, audioFormat,
                  new TrialStream(intervals, earChannels(ear), earChannel(ear)));
}

void MainWindow::endPresentation()
{
    if (runState != RunState::Presenting)
        return;
    runState = RunState::AwaitingAnswer;
    reactionTimer->start();
    // The stream plays silence from here; it is closed a little later, when
    // nothing of the last interval can be left in the device.
    if (trialPlayer) {
        disconnect(trialPlayer, nullptr, this, nullptr);
        trialPlayer->release(kReleaseMs);
        trialPlayer = nullptr;
    }
    emit soundPlaying(-1);
}

void MainWindow::stopTrialSounds()
{
    trialPlayer = nullptr;
    QList<QPointer<TrialPlayer>> players;
    for (TrialPlayer *p : findChildren<TrialPlayer *>(QString(), Qt::FindDirectChildrenOnly))
        players.append(p);
    for (const QPointer<TrialPlayer> &p : qAsConst(players)) {
        if (!p)
            continue;
        disconnect(p, nullptr, this, nullptr);
        p->stop();
        p->deleteLater();
    }
}

void MainWindow::stopPlayback()
{
    const bool inTrial = runState == RunState::Presenting || runState == RunState::AwaitingAnswer;
    stopTrialSounds();
    if (feedbackTimer)
        feedbackTimer->stop(); // the next trial, due after the feedback, does not come
    intervalIndex = 0;
    // The trial under way was not answered, so it is not counted.
    if (inTrial)
        data.nTrials = std::max(0, data.nTrials - 1);
}

void MainWindow::failTrial()
{
    if (runState != RunState::Presenting)
        return;
    qWarning() << "Trial" << data.nTrials << "not scored: a sound failed; it will be played again";
    stopPlayback();
    runState = RunState::AwaitingReady;
    replayTrial = true;
    // Told from the event loop, not from inside the output's report; the
    // listener window offers "I am ready" only once the box is answered, so a
    // trial is never retried on its own.
    QTimer::singleShot(0, this, [this] {
        QMessageBox::warning(nullptr, "Warning", soundFailedText(), QMessageBox::Ok,
                             QMessageBox::NoButton);
        if (runState == RunState::AwaitingReady)
            emit presentationFailed();
    });
}
