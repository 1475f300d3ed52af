#include "toolkit.h"

#include "warning.h"

#include <QDateTime>
#include <QDebug>
#include <QRandomGenerator>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kDegToRadian = 0.017453292519943295;
constexpr double kRandMax = 2147483647.0;

void seedFromClock()
{
    qsrand(uint(QDateTime::currentSecsSinceEpoch()));
}

// floor(fs * dur) as a count; 0 for anything below one sample, and for a
// product that is not finite or does not fit in an int.
int countOf(double fs, double durSeconds)
{
    const double n = std::floor(fs * durSeconds);
    if (!(n >= 1.0) || !(n <= 2147483647.0))
        return 0;
    return int(n);
}

// Draw of the shared source mapped into [min, max]. The span is taken in 64
// bits so bounds far apart cannot overflow it; within int range the result
// equals min + qrand() % (max - min + 1).
int drawBetween(int min, int max)
{
    const qint64 span = qint64(max) - qint64(min) + 1;
    return int(qint64(min) + qint64(qrand()) % span);
}

enum class RampShape { Cos, Cos2, Linear };

void ramp(QVector<double> *samples, int nPoints, RampShape shape)
{
    if (!samples) {
        qWarning() << "ramp: no vector given";
        return;
    }
    const int n = samples->size();
    if (qint64(n) < 2 * qint64(nPoints))
        showWarning("Warning", "Vector size must be at least twice of nPoints");
    if (nPoints < 1)
        return;
    // i < n keeps both i and n - 1 - i inside the vector.
    const int last = std::min(nPoints, n);
    double *s = samples->data();
    for (int i = 0; i < last; ++i) {
        const double x = double(i) / nPoints;
        double w = x;
        if (shape != RampShape::Linear) {
            const double c = (1.0 - std::cos(kPi * x)) * 0.5;
            w = shape == RampShape::Cos ? c : c * c;
        }
        s[i] *= w;
        s[n - 1 - i] *= w;
    }
}
} // namespace

QVector<double> whiteNoise(int count)
{
    seedFromClock();
    if (count < 1)
        return {};
    QVector<double> v(count);
    for (double &x : v)
        x = qrand() / kRandMax;
    return v;
}

QVector<double> sine(double fs, double durSeconds, double freqHz, double amplitude, double phaseDeg)
{
    const int n = countOf(fs, durSeconds);
    QVector<double> v(n, 0.0);
    const double step = freqHz * kTwoPi;
    const double phase = phaseDeg * kDegToRadian;
    for (int i = 0; i < n; ++i)
        v[i] = amplitude * std::sin(double(i) * step / fs + phase);
    return v;
}

QVector<double> sam(double fs, double durSeconds, double carrierHz, double modulationHz,
                    double depth, double amplitude, double carrierPhaseDeg,
                    double modulationPhaseDeg, bool normalise)
{
    const int n = countOf(fs, durSeconds);
    QVector<double> v(n, 0.0);
    // A depth of -1 would divide by zero; such an envelope is left unnormalised.
    const double r = depth + 1.0 != 0.0 ? 1.0 / (depth + 1.0) : 1.0;
    const double carrierStep = carrierHz * kTwoPi;
    const double modulationStep = modulationHz * kTwoPi;
    const double carrierPhase = carrierPhaseDeg * kDegToRadian;
    const double modulationPhase = modulationPhaseDeg * kDegToRadian;
    for (int i = 0; i < n; ++i) {
        const double t = double(i);
        v[i] = std::sin(carrierStep * t / fs + carrierPhase) *
               ((depth * std::cos(t * modulationStep / fs + modulationPhase) + 1.0) * amplitude);
        if (normalise)
            v[i] *= r;
    }
    return v;
}

QVector<double> cosRamp(QVector<double> samples, int nPoints)
{
    ramp(&samples, nPoints, RampShape::Cos);
    return samples;
}

QVector<double> cos2Ramp(QVector<double> samples, int nPoints)
{
    ramp(&samples, nPoints, RampShape::Cos2);
    return samples;
}

QVector<double> linearRamp(QVector<double> samples, int nPoints)
{
    ramp(&samples, nPoints, RampShape::Linear);
    return samples;
}

void cosRamp(QVector<double> *samples, int nPoints)
{
    ramp(samples, nPoints, RampShape::Cos);
}

void cos2Ramp(QVector<double> *samples, int nPoints)
{
    ramp(samples, nPoints, RampShape::Cos2);
}

void linearRamp(QVector<double> *samples, int nPoints)
{
    ramp(samples, nPoints, RampShape::Linear);
}

namespace {
quint32 g_seed = 1;
}

void seedRandom(quint32 seed)
{
    g_seed = seed;
    qsrand(seed);
}

quint32 randomSeed()
{
    return g_seed;
}

quint32 entropySeed()
{
    return QRandomGenerator::system()->generate();
}

int randomInteger(int min, int max)
{
    if (max < min) {
        showWarning("Warning", "min cannot be larger than max");
        // Same forced bound as randomIntegers, so the value stays in range.
        min = max;
    }
    return drawBetween(min, max);
}

QVector<int> randomIntegers(int count, int min, int max)
{
    if (min > max) {
        showWarning("Warning", "min cannot be larger than max; force min = max");
        min = max;
    }
    seedFromClock();
    if (count < 1)
        return {};
    QVector<int> v(count);
    for (int &x : v)
        x = drawBetween(min, max);
    return v;
}

double rms(const QVector<int> &values)
{
    // 128 bits hold the exact sum of any number of squared ints that a
    // QVector can hold; 64 bits would overflow at four times INT_MIN squared.
    unsigned __int128 sum = 0;
    for (int v : values) {
        const qint64 w = v;
        sum += quint64(w * w);
    }
    return std::sqrt(double(sum) / values.size());
}

double rms(const QVector<double> &samples)
{
    double sum = 0.0;
    for (double v : samples)
        sum += v * v;
    return std::sqrt(sum / samples.size());
}
