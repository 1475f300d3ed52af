/*
 * Synthesises the calibration tone frame by frame as the reader asks for data. m_frame runs on
 * across reads, so the sine's phase and the rise continue from one buffer to the next. rampDown()
 * just records the current frame; readData() applies the fall from there and emits finished()
 * once.
 */
#include "tonestream.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr double kPi = 3.14159265358979323846;

// Raised-cosine gain after `i` of `n` frames of a rise: 0 at the start, 1 at n.
double riseGain(qint64 i, qint64 n)
{
    // Also keeps a ramp that rounds to no frames, as at 40 Hz, from dividing by zero.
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

double ToneStream::toneSample(qint64 i, double frequencyHz, double amplitude, int rateHz)
{
    const qint64 n = qint64(std::llround(kRampSeconds * rateHz));
    return amplitude * riseGain(i, n) * std::sin(2.0 * kPi * frequencyHz * double(i) / rateHz);
}

void ToneStream::rampDown()
{
    // A repeated call must not restart the fall, which would make the gain jump back up.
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
    // Whole frames only; the return value leaves out any remaining bytes.
    const qint64 frames = maxSize / frameBytes;
    const qint64 n = qint64(std::llround(kRampSeconds * m_rate));
    for (qint64 f = 0; f < frames; ++f, ++m_frame) {
        double x = toneSample(m_frame, m_frequency, m_amplitude, m_rate);
        // Multiplied onto the rise, so a fall that begins during the rise starts at the gain
        // reached.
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
        m_finished = true;
        emit finished();
    }
    return frames * frameBytes;
}
