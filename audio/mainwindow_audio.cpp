#include "mainwindow.h"

#include "audiobytes.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QBuffer>
#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace {
// How long after its expected end an interval may still report idle; healthy
// outputs report within about 15 ms of their last sample.
constexpr qint64 kOverdueMarginMs = 300;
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
    if (!reactionTimer)
        reactionTimer = new QElapsedTimer;

    audioFormat = playbackFormat(sampleRateHz(data.fs));
    if (!QAudioDeviceInfo::defaultOutputDevice().isFormatSupported(audioFormat))
        qWarning() << "Raw audio format not supported by backend, cannot play audio.";
}

void MainWindow::playWav()
{
    genRandomSequence();
    if (data.reversalCount < data.nReversals)
        intervalTimer->start(trialPeriodMs(data.silentInterval, data.dur));
    data.nTrials += 1;
}

void MainWindow::playOneSound()
{
    const int k = intervalIndex;
    if (k >= nIntervals) {
        // All intervals of this trial have started; the last one's idle report
        // ends the trial. Nothing more to play.
        intervalTimer->stop();
        return;
    }

    // The panel may have changed the rate the stimuli were computed with.
    const int rate = sampleRateHz(data.fs);
    if (audioFormat.sampleRate() != rate)
        audioFormat.setSampleRate(rate);

    const IntervalSound s =
        intervalSound(k, nIntervals, stimSequence, data.nSamples, wavStd.size(), wavDev.size());
    SoundingInterval iv;
    iv.number = k + 1;
    iv.bytes = new QByteArray(
        float32leBytes(s.deviant ? wavDev : wavStd, s.count, leadInSamples(rate, kLeadInSeconds)));
    iv.buffer = new QBuffer(iv.bytes);
    iv.buffer->open(QIODevice::ReadOnly);
    iv.output = new QAudioOutput(QAudioDeviceInfo::defaultOutputDevice(), audioFormat, this);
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

    // The whole interval fits the stream's buffer. With the default (250 ms on
    // PulseAudio, not a whole number of the output's 20 ms writes) the stream
    // can stall below its start threshold and never play or report idle.
    iv.output->setBufferSize(iv.bytes->size());
    iv.output->start(iv.buffer);

    // Connected only now: a failure to open is reported (if at all) inside
    // start(), and must not end the trial before this interval is announced.
    connect(iv.output, SIGNAL(stateChanged(QAudio::State)), this,
            SLOT(handleStateChanged(QAudio::State)));
    intervalIndex = k + 1;
    emit soundPlaying(k + 1);

    QAudioOutput *output = iv.output;
    if (output->state() == QAudio::StoppedState && output->error() != QAudio::NoError) {
        qWarning("Audio stopped unexpectedly");
        releaseInterval(output);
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
}

void MainWindow::checkOverdue(QAudioOutput *output)
{
    for (const SoundingInterval &iv : qAsConst(soundingIntervals)) {
        if (iv.output != output)
            continue;
        // A dropped stream has no writable size left: bytesFree() is negative.
        if (iv.buffer->atEnd() && output->error() == QAudio::NoError && output->bytesFree() >= 0) {
            qDebug() << "Interval" << iv.number << "played out without an idle report";
        } else {
            qWarning("Audio stopped unexpectedly");
        }
        releaseInterval(output);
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
            releaseInterval(output);
        }
    } else if (audioState == QAudio::IdleState) {
        releaseInterval(output);
    }
}

void MainWindow::releaseInterval(QAudioOutput *output)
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

    if (iv.number == nIntervals)
        endPresentation();
}

void MainWindow::endPresentation()
{
    intervalTimer->stop();
    reactionTimer->start();
    emit soundPlaying(-1);
}
