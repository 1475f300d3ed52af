/*
 * Generates the calibration signal while the audio output reads it. One frame counter, advanced by
 * readData(), drives the sine's phase, the place in the noise loop, the rise and the fall, so the
 * signal runs on unbroken across reads of any size. rampDown() only marks the current frame; later
 * reads apply the fall and emit finished() once.
 */
#include "tonestream.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {
constexpr double kPi = 3.14159265358979323846;

// Raised-cosine gain after `i` of `n` frames of a rise: 0 at the start, 1 at n.
double riseGain(qint64 i, qint64 n)
{
    // A rate so low that the ramp rounds to 0 frames gets full gain rather than a division by
    // zero. At 40000 Hz the ramp has 400 frames, and frame 200 has gain 0.5.
    if (n <= 0 || i >= n)
        return 1.0;
    return 0.5 * (1.0 - std::cos(kPi * double(std::max<qint64>(i, 0)) / double(n)));
}
} // namespace

ToneStream::ToneStream(double frequencyHz, double amplitude, int rateHz, int channels,
                       int toneChannel, QObject *parent)
    : QIODevice(parent)
    , m_frequency(frequencyHz)
    , m_amplitude(amplitude)
    , m_rate(std::max(rateHz, 1))
    , m_channels(std::max(channels, 1))
    , m_toneChannel(toneChannel)
{}

ToneStream::ToneStream(const QVector<double> &loop, int rateHz, int channels, int toneChannel,
                       QObject *parent)
    : ToneStream(0.0, 1.0, rateHz, channels, toneChannel, parent)
{
    m_loop = loop;
}

QVector<double> ToneStream::noiseLoop(double rms, int rateHz, double seconds)
{
    // A source of its own: the program's shared one stays as a seeded run
    // left it.
    std::mt19937 source(std::random_device{}());
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    QVector<double> v(int(std::llround(std::max(seconds * rateHz, 1.0))));
    double sum = 0.0;
    for (double &x : v) {
        x = uniform(source);
        sum += x * x;
    }
    // Scaled by the RMS of the samples drawn, not the distribution's expected one, so each loop
    // hits `rms` whatever the draw.
    const double scale = sum > 0.0 ? rms / std::sqrt(sum / v.size()) : 0.0;
    for (double &x : v)
        x *= scale;
    return v;
}

double ToneStream::toneSample(qint64 i, double frequencyHz, double amplitude, int rateHz)
{
    const qint64 n = qint64(std::llround(kRampSeconds * rateHz));
    return amplitude * riseGain(i, n) * std::sin(2.0 * kPi * frequencyHz * double(i) / rateHz);
}

void ToneStream::rampDown()
{
    // A second call changes nothing, so the fall can't restart.
    if (m_fallStart < 0)
        m_fallStart = m_frame;
}

qint64 ToneStream::bytesAvailable() const
{
    // Endless: as much as the output asks for.
    return 1 << 20;
}

qint64 ToneStream::readData(char *data, qint64 maxSize)
{
    const int frameBytes = 4 * m_channels;
    // Only whole frames are delivered: with 2 channels, 20 bytes asked for give 2 frames, 16
    // bytes.
    const qint64 frames = maxSize / frameBytes;
    const qint64 n = qint64(std::llround(kRampSeconds * m_rate));
    for (qint64 f = 0; f < frames; ++f, ++m_frame) {
        double x = m_loop.isEmpty() ? toneSample(m_frame, m_frequency, m_amplitude, m_rate)
                                    : m_loop[int(m_frame % m_loop.size())] * riseGain(m_frame, n);
        if (m_fallStart >= 0)
            x *= 1.0 - riseGain(m_frame - m_fallStart, n);
        const float v = float(x);
        for (int c = 0; c < m_channels; ++c) {
            const float s = (m_toneChannel < 0 || c == m_toneChannel) ? v : 0.0f;
            quint32 bits;
            std::memcpy(&bits, &s, 4);
            qToLittleEndian(bits, data + f * frameBytes + 4 * c);
        }
    }
    if (m_fallStart >= 0 && m_frame - m_fallStart >= n && !m_finished) {
        // Set before the signal, so a slot that asks isFinished() gets true.
        m_finished = true;
        emit finished();
    }
    return frames * frameBytes;
}
