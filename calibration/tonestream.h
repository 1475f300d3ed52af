#pragma once

#include <QIODevice>
#include <QVector>

// A continuous sine for calibration, generated as the audio output reads it
// (or a noise, a buffer played in a loop):
// float32 samples, `channels` per frame, with the tone on every channel or on
// one only (`toneChannel`, the others exact zeros). It starts with a 10 ms
// raised-cosine rise; after rampDown() it falls over 10 ms and then gives
// zeros and reports finished(). Read-only, sequential.
class ToneStream : public QIODevice
{
    Q_OBJECT

public:
    // amplitude: the sine's peak (linear, full scale 1); toneChannel -1 for
    // every channel.
    ToneStream(double frequencyHz, double amplitude, int rateHz, int channels, int toneChannel,
               QObject *parent = nullptr);

    // The samples of `loop` over and over (the calibration noise).
    ToneStream(const QVector<double> &loop, int rateHz, int channels, int toneChannel,
               QObject *parent = nullptr);

    // Seconds of the calibration noise's loop: long enough that a meter's
    // reading does not follow it.
    static constexpr double kNoiseLoopSeconds = 4.0;
    // White noise, uniform as a noise carrier's, of `seconds`
    // at `rateHz`, scaled to RMS `rms` exactly.
    static QVector<double> noiseLoop(double rms, int rateHz, double seconds = kNoiseLoopSeconds);

    static constexpr double kRampSeconds = 0.010;

    // Starts the 10 ms fall; the stream gives zeros after it.
    void rampDown();
    bool isFinished() const { return m_finished; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

    // The sample of frame `i` of the tone before any fall: the sine with its
    // rise, as a pure function for tests.
    static double toneSample(qint64 i, double frequencyHz, double amplitude, int rateHz);

signals:
    void finished();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QVector<double> m_loop; // the noise; empty for the sine
    double m_frequency;
    double m_amplitude;
    int m_rate;
    int m_channels;
    int m_toneChannel;
    qint64 m_frame = 0;
    qint64 m_fallStart = -1; // frame at which the fall began
    bool m_finished = false;
};
