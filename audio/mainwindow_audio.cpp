#include "mainwindow.h"

#include "audiobytes.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QBuffer>
#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>

void MainWindow::setupAudio()
{
    nIntervals = 4;
    intervalIndex = 0;
    stimSequence.resize(nIntervals);

    intervalTimer = new QTimer(this);
    // The coarse default lets ticks drift by several ms; onsets must not.
    intervalTimer->setTimerType(Qt::PreciseTimer);
    connect(intervalTimer, SIGNAL(timeout()), this, SLOT(playOneSound()));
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
    connect(iv.output, SIGNAL(stateChanged(QAudio::State)), this,
            SLOT(handleStateChanged(QAudio::State)));
    soundingIntervals.append(iv);
    audioData = iv.bytes;
    audioBuffer = iv.buffer;
    audioOutput = iv.output;

    iv.output->start(iv.buffer);
    intervalIndex = k + 1;
    emit soundPlaying(k + 1);

    // An output that cannot open the device may fail without a state report.
    if (iv.output->state() == QAudio::StoppedState && iv.output->error() != QAudio::NoError) {
        qWarning() << "Audio stopped unexpectedly";
        releaseInterval(iv.output);
    }
}

void MainWindow::handleStateChanged(QAudio::State audioState)
{
    auto *output = qobject_cast<QAudioOutput *>(sender());
    if (!output)
        return;
    if (audioState == QAudio::StoppedState) {
        if (output->error() != QAudio::NoError) {
            qWarning() << "Audio stopped unexpectedly";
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
