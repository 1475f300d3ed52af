/*
 * Works out the numbers and bytes for playing a trial without opening a device: rate and format,
 * the time from interval to interval, the samples each interval plays and their encoding. Inputs
 * out of range are limited or give 0 or an empty result, so callers get no exception from these
 * checks.
 */
#include "audiobytes.h"

#include <QtEndian>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

int sampleRateHz(double fs)
{
    // Written as negated comparisons so that NaN, which fails every comparison, is refused too.
    // 44100.9 gives 44100.
    if (!(fs >= 1.0) || !(fs < double(INT_MAX)))
        return 0;
    return int(fs);
}

QAudioFormat playbackFormat(int rateHz, int channels)
{
    QAudioFormat f;
    f.setSampleRate(rateHz);
    f.setChannelCount(channels);
    f.setSampleSize(32);
    f.setCodec("audio/pcm");
    f.setByteOrder(QAudioFormat::LittleEndian);
    f.setSampleType(QAudioFormat::Float);
    return f;
}

QString noOutputDeviceText(int rateHz)
{
    return QString("No sound output device is available for mono 32-bit floating-point "
                   "samples at %1 Hz.\nConnect or switch on an output device (or choose "
                   "another sampling rate), then press \"Go\" again.")
        .arg(rateHz);
}

QString soundFailedText()
{
    return QString("The sound device failed while the trial was playing.\nThe trial was not "
                   "scored; it will be played again when the listener presses \"I am ready\".");
}

int trialPeriodMs(double silentIntervalS, const QVector<double> &durS)
{
    // Starting at 0 means an empty list or negative durations add nothing. A silence of 0.5 s with
    // durations 0.25 and 0.125 s gives 500 + 250 = 750 ms.
    double longest = 0.0;
    for (int i = 0; i < std::min(2, durS.size()); ++i)
        longest = std::max(longest, durS[i]);
    const double t = 1000.0 * silentIntervalS + 1000.0 * longest;
    if (!(t > 0.0))
        return 0;
    if (!(t < double(INT_MAX)))
        return INT_MAX;
    return int(t);
}

IntervalSound intervalSound(int k, int nIntervals, const QVector<bool> &stimSequence,
                            const QVector<int> &nSamples, int stdSize, int devSize)
{
    IntervalSound s;
    if (k < 0 || k >= nIntervals || k >= stimSequence.size())
        return s;
    s.deviant = stimSequence[k];
    const int i = s.deviant ? 1 : 0;
    const int wanted = i < nSamples.size() ? nSamples[i] : 0;
    // If 4800 samples are wanted and the vector holds 4410, 4410 are played; a negative wish gives
    // 0. The inner max keeps the upper bound from falling below the lower, which clamp does not
    // allow.
    s.count = std::clamp(wanted, 0, std::max(0, s.deviant ? devSize : stdSize));
    return s;
}

QByteArray float32leBytes(const QVector<double> &samples, int count, int leadZeros)
{
    count = std::clamp(count, 0, samples.size());
    leadZeros = std::max(0, leadZeros);
    // Counted in 64 bits, since the product could overflow an int; a total beyond INT_MAX gives an
    // empty array.
    const qint64 total = (qint64(leadZeros) + count) * 4;
    if (total > qint64(INT_MAX))
        return QByteArray();
    QByteArray bytes(int(total), '\0');
    // The array is already zero, which is 0.0 as a float, so the lead needs no writing. With 2
    // lead zeros and 3 samples, 20 bytes are made and writing starts at byte 8.
    uchar *out = reinterpret_cast<uchar *>(bytes.data()) + qint64(leadZeros) * 4;
    for (int i = 0; i < count; ++i, out += 4) {
        double v = samples[i];
        // Must come before the clamp, which would let NaN through.
        if (std::isnan(v))
            v = 0.0;
        const float f = float(std::clamp(v, -double(FLT_MAX), double(FLT_MAX)));
        quint32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        qToLittleEndian(bits, out);
    }
    return bytes;
}
