#include "trialstream.h"

#include <QtEndian>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

qint64 intervalOnsetFrame(int k, int periodMs, int rateHz)
{
    if (k < 0 || periodMs < 0 || rateHz <= 0)
        return 0;
    // At most 4 x INT_MAX x INT_MAX / 1000 for the four intervals of a trial:
    // well inside 64 bits for every k a trial has.
    const qint64 scaled = qint64(k + 1) * periodMs * rateHz;
    return (scaled + 500) / 1000;
}

qint64 trialEndFrame(const QVector<TrialInterval> &intervals)
{
    qint64 end = 0;
    for (const TrialInterval &iv : intervals) {
        const int count = std::clamp(iv.count, 0, iv.samples.size());
        end = std::max(end, iv.onsetFrame + count);
    }
    return end;
}

float deviceSample(double v)
{
    if (std::isnan(v))
        return 0.0f;
    return float(std::clamp(v, -double(FLT_MAX), double(FLT_MAX)));
}

void renderTrialFrames(const QVector<TrialInterval> &intervals, qint64 first, qint64 frames,
                       int channels, int channel, char *out)
{
    if (frames <= 0 || channels <= 0)
        return;
    const qint64 end = first + frames;
    // One value per frame first: zeros, plus whatever sounds there.
    QVector<float> mono(int(frames), 0.0f);
    for (const TrialInterval &iv : intervals) {
        const int count = std::clamp(iv.count, 0, iv.samples.size());
        const qint64 from = std::max(first, iv.onsetFrame);
        const qint64 to = std::min(end, iv.onsetFrame + count);
        const double *s = iv.samples.constData();
        for (qint64 f = from; f < to; ++f)
            mono[int(f - first)] += deviceSample(s[f - iv.onsetFrame]);
    }
    uchar *p = reinterpret_cast<uchar *>(out);
    for (int i = 0; i < int(frames); ++i) {
        for (int c = 0; c < channels; ++c, p += 4) {
            const float v = (channel < 0 || c == channel) ? mono[i] : 0.0f;
            quint32 bits;
            std::memcpy(&bits, &v, sizeof bits);
            qToLittleEndian(bits, p);
        }
    }
}

TrialStream::TrialStream(QVector<TrialInterval> intervals, int channels, int channel,
                         QObject *parent)
    : QIODevice(parent)
    , m_intervals(std::move(intervals))
    , m_channels(std::max(1, channels))
    , m_channel(channel < m_channels ? channel : -1)
    , m_end(trialEndFrame(m_intervals))
{}

bool TrialStream::canMoveFirstOnset(qint64 frame) const
{
    return !m_intervals.isEmpty() && frame >= m_position &&
           m_intervals.first().onsetFrame >= m_position;
}

bool TrialStream::moveFirstOnset(qint64 frame)
{
    if (!canMoveFirstOnset(frame))
        return false;
    const qint64 by = frame - m_intervals.first().onsetFrame;
    for (TrialInterval &iv : m_intervals)
        iv.onsetFrame += by;
    m_end = trialEndFrame(m_intervals);
    return true;
}

qint64 TrialStream::bytesAvailable() const
{
    // Endless: silence follows the last interval for as long as it is read.
    return qint64(INT_MAX) + QIODevice::bytesAvailable();
}

qint64 TrialStream::readData(char *data, qint64 maxSize)
{
    // Whole frames only, and in blocks of bounded size however much the
    // output asks for, so that a read never needs much memory of its own.
    constexpr qint64 kBlockFrames = 8192;
    const qint64 frames = maxSize / frameBytes();
    qint64 done = 0;
    while (done < frames) {
        const qint64 n = std::min(kBlockFrames, frames - done);
        renderTrialFrames(m_intervals, m_position, n, m_channels, m_channel,
                          data + done * frameBytes());
        m_position += n;
        done += n;
    }
    return done * frameBytes();
}
