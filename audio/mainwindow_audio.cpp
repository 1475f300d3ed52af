#include "mainwindow.h"

#include "audiobytes.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QBuffer>
#include <QDebug>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace {
// How long after its expected end an interval may still report idle; healthy
// outputs report within about 15 ms of their last sample.
constexpr qint64 kOverdueMarginMs = 300;
// How long past its last sample's due time a finished interval's stream stays
// open, so that closing it cannot cut what the device still holds.
constexpr qint64 kReleaseMarginMs = 50;
// How often a playing trial's streams are checked for having been dropped by
// the server, which reports nothing when it does so.
constexpr int kHealthCheckMs = 20;

// Whether a started stream can no longer play: it stopped, reports an error
// (an underrun is only how a played-out stream goes idle), or the server
// dropped it, which leaves no writable size: bytesFree() is -1.
bool streamFailed(const QAudioOutput *o)
{
    const QAudio::Error e = o->error();
    return (e != QAudio::NoError && e != QAudio::UnderrunError) ||
           o->state() == QAudio::StoppedState || o->bytesFree() < 0;
}

// Milliseconds from now until `marginMs` after `dueNs` on `clock`, for a
// single-shot timer: 0 when that time has passed.
int msUntil(const QElapsedTimer &clock, qint64 dueNs, qint64 marginMs)
{
    const qint64 ms = (dueNs - clock.nsecsElapsed()) / 1000000 + marginMs;
    return int(std::clamp<qint64>(ms, 0, INT_MAX));
}
} // namespace

void MainWindow::setupAudio()
{
    nIntervals = 4;
    intervalIndex = 0;
    stimSequence.resize(nIntervals);

    // Created once, also if the set-up runs again.
    if (!intervalTimer) {
        intervalTimer = new QTimer(this);
        // The coarse default lets ticks drift by several ms; onsets must not.
        intervalTimer->setTimerType(Qt::PreciseTimer);
        connect(intervalTimer, SIGNAL(timeout()), this, SLOT(playOneSound()));
    }
    if (!endTimer) {
        endTimer = new QTimer(this);
        endTimer->setSingleShot(true);
        endTimer->setTimerType(Qt::PreciseTimer);
        connect(endTimer, &QTimer::timeout, this, &MainWindow::endPresentation);
    }
    if (!healthTimer) {
        healthTimer = new QTimer(this);
        healthTimer->setInterval(kHealthCheckMs);
        connect(healthTimer, &QTimer::timeout, this, &MainWindow::checkStreams);
    }
    if (!reactionTimer)
        reactionTimer = new QElapsedTimer;

    audioFormat = playbackFormat(sampleRateHz(data.fs));
    if (!QAudioDeviceInfo::defaultOutputDevice().isFormatSupported(audioFormat))
        qWarning() << "Raw audio format not supported by backend, cannot play audio.";
}

bool MainWindow::checkOutputDevice()
{
    const int rate = sampleRateHz(data.fs);
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    if (!device.isNull() && device.isFormatSupported(playbackFormat(rate)))
        return true;
    qWarning() << "No usable output device:" << (device.isNull() ? "none" : device.deviceName())
               << "for float32le mono at" << rate << "Hz";
    QMessageBox::warning(this, "Warning", noOutputDeviceText(rate), QMessageBox::Ok,
                         QMessageBox::NoButton);
    return false;
}

void MainWindow::playWav()
{
    genRandomSequence();
    if (data.reversalCount < data.nReversals) {
        trialPeriod = trialPeriodMs(data.silentInterval, data.dur);
        intervalTimer->start(trialPeriod);
        trialClock.start();
        ++trialSerial;
        runState = RunState::Presenting;
        healthTimer->start();
    }
    data.nTrials += 1;
}

void MainWindow::playOneSound()
{
    const int k = intervalIndex;
    if (k >= nIntervals) {
        // All intervals of this trial have started; the trial ends when the
        // last one's sound is over. Nothing more to play.
        intervalTimer->stop();
        return;
    }

    // The samples are played at the rate they were built at, whatever the
    // panel says now.
    const int rate = sampleRateHz(wavFs);
    if (audioFormat.sampleRate() != rate)
        audioFormat.setSampleRate(rate);

    const IntervalSound s =
        intervalSound(k, nIntervals, stimSequence, data.nSamples, wavStd.size(), wavDev.size());
    SoundingInterval iv;
    iv.number = k + 1;
    iv.trial = trialSerial;
    iv.output = new QAudioOutput(QAudioDeviceInfo::defaultOutputDevice(), audioFormat, this);

    // The whole interval fits the stream's buffer and is written as the stream
    // opens; the stream starts once its buffer is full. Left to pull the bytes
    // itself, the output would first wait for its own coarse feeding timer,
    // measured here to fire a variable 17 to 29 ms later. The buffer has room
    // for the longest lead, and what the lead leaves is silence at the end.
    const int baseLead = leadInSamples(rate, kLeadInSeconds);
    const int total = 2 * baseLead + s.count;
    const qint64 dueNs = qint64(k + 1) * trialPeriod * 1000000;
    iv.endDueNs = dueNs + qint64(baseLead + s.count) * 1000000000 / std::max(rate, 1);
    iv.output->setBufferSize(4 * total);
    QIODevice *stream = iv.output->start();

    // The tick and the opening of the stream take a varying time; the silent
    // lead takes the difference, so that the onset stays on the grid.
    const int lead =
        compensatedLeadSamples(rate, kLeadInSeconds, trialClock.nsecsElapsed() - dueNs);
    iv.bytes = new QByteArray(float32leBytes(intervalSamples(k, s.deviant), s.count, lead));
    iv.bytes->append(QByteArray(4 * (total - lead - s.count), '\0'));
    iv.buffer = new QBuffer(iv.bytes);
    iv.buffer->open(QIODevice::ReadOnly);
    // The bytes and the buffer go with the output, also when the window takes
    // a still sounding output down with it.
    QByteArray *bytes = iv.bytes;
    QBuffer *buffer = iv.buffer;
    connect(iv.output, &QObject::destroyed, [bytes, buffer] {
        delete buffer;
        delete bytes;
    });
    soundingIntervals.append(iv);
    audioData = iv.bytes;
    audioBuffer = iv.buffer;
    audioOutput = iv.output;

    if (stream) {
        const QByteArray all = iv.buffer->readAll();
        const qint64 written = stream->write(all);
        if (written != all.size())
            qWarning() << "Audio stream took" << written << "of" << all.size() << "bytes";
    }

    // Connected only now: a failure to open is reported (if at all) inside
    // start(), and must not end the trial before this interval is announced.
    connect(iv.output, SIGNAL(stateChanged(QAudio::State)), this,
            SLOT(handleStateChanged(QAudio::State)));
    intervalIndex = k + 1;
    emit soundPlaying(k + 1);

    QAudioOutput *output = iv.output;
    if (output->state() == QAudio::StoppedState && output->error() != QAudio::NoError) {
        qWarning("Audio stopped unexpectedly");
        releaseInterval(output, true);
        return;
    }
    // PulseAudio does not always report the end: an output whose stream the
    // server dropped (its sink removed, say) stays active for ever, and a
    // finished sound's idle report sometimes never comes. Past the interval's
    // length and a margin the output is checked: a live stream that took all
    // bytes counts as finished, anything else as failed.
    const qint64 lengthMs = qint64(iv.bytes->size()) * 1000 / (4 * qint64(std::max(rate, 1)));
    QTimer::singleShot(int(std::min<qint64>(lengthMs + kOverdueMarginMs, INT_MAX)), output,
                       [this, output] { checkOverdue(output); });

    // The trial ends when the last sound's last sample is due on the grid.
    // Its idle report says only that the server has taken the bytes: measured
    // on PulseAudio it came up to 20 ms before that time, some 15 ms after, or
    // never, and the answer window and the reaction-time clock must not
    // follow it.
    if (k + 1 == nIntervals)
        endTimer->start(msUntil(trialClock, iv.endDueNs, 0));
}

void MainWindow::checkOverdue(QAudioOutput *output)
{
    for (const SoundingInterval &iv : qAsConst(soundingIntervals)) {
        if (iv.output != output)
            continue;
        const bool played = iv.buffer->atEnd() && !streamFailed(output);
        if (played)
            qDebug() << "Interval" << iv.number << "played out without an idle report";
        else
            qWarning("Audio stopped unexpectedly");
        releaseInterval(output, !played);
        return;
    }
}

void MainWindow::handleStateChanged(QAudio::State audioState)
{
    auto *output = qobject_cast<QAudioOutput *>(sender());
    if (!output)
        return;

    if (audioState == QAudio::StoppedState) {
        if (output->error() != QAudio::NoError) {
            qWarning("Audio stopped unexpectedly");
            releaseInterval(output, true);
        }
    } else if (audioState == QAudio::IdleState) {
        // Idle means the server has taken all bytes, which can be before they
        // are heard; closing the stream then could cut the sound's tail, so
        // the release waits until a little after the last sample is due.
        for (const SoundingInterval &iv : qAsConst(soundingIntervals)) {
            if (iv.output != output)
                continue;
            QTimer::singleShot(msUntil(trialClock, iv.endDueNs, kReleaseMarginMs), output,
                               [this, output] { releaseInterval(output, false); });
            return;
        }
    }
}

void MainWindow::releaseInterval(QAudioOutput *output, bool failed)
{
    int i = 0;
    while (i < soundingIntervals.size() && soundingIntervals[i].output != output)
        ++i;
    if (i == soundingIntervals.size())
        return;
    const SoundingInterval iv = soundingIntervals.takeAt(i);

    // Stopping reports StoppedState again; that report is not ours to handle.
    disconnect(iv.output, SIGNAL(stateChanged(QAudio::State)), this,
               SLOT(handleStateChanged(QAudio::State)));
    iv.output->stop();
    iv.buffer->close();
    // The output may be the sender being handled: delete it once the emission
    // has returned; its bytes and buffer follow it (see playOneSound).
    iv.output->deleteLater();
    if (audioOutput == iv.output) {
        audioData = nullptr;
        audioBuffer = nullptr;
        audioOutput = nullptr;
    }

    // A sound that failed spoils its trial, unless that trial is already over
    // (a late report of a sound that was heard in full).
    if (failed && iv.trial == trialSerial)
        failTrial();
}

void MainWindow::checkStreams()
{
    for (const SoundingInterval &iv : qAsConst(soundingIntervals)) {
        if (iv.trial != trialSerial)
            continue;
        QAudioOutput *o = iv.output;
        if (streamFailed(o)) {
            qDebug() << "Interval" << iv.number << "failed:" << o->error() << o->state()
                     << o->bytesFree();
            qWarning("Audio stopped unexpectedly");
            releaseInterval(o, true);
            return;
        }
    }
}

void MainWindow::endPresentation()
{
    if (runState != RunState::Presenting)
        return;
    // No answer window for a trial that was not heard in full.
    checkStreams();
    if (runState != RunState::Presenting)
        return;
    stopTrialTimers();
    runState = RunState::AwaitingAnswer;
    reactionTimer->start();
    emit soundPlaying(-1);
}

void MainWindow::stopTrialTimers()
{
    for (QTimer *t : {intervalTimer, healthTimer, endTimer})
        if (t)
            t->stop();
}

void MainWindow::stopPlayback()
{
    const bool inTrial = runState == RunState::Presenting || runState == RunState::AwaitingAnswer;
    stopTrialTimers();
    if (feedbackTimer)
        feedbackTimer->stop(); // the next trial, due after the feedback, does not come
    while (!soundingIntervals.isEmpty())
        releaseInterval(soundingIntervals.first().output, false);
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
