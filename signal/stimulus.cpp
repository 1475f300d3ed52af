#include "stimulus.h"

#include "toolkit.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kRandMax = 2147483647.0;

bool usableRate(double fs)
{
    return fs > 0.0 && std::isfinite(fs);
}
} // namespace

void synthesizeStimulus(QVector<double> *wav, const StimulusParameters &p, double fs, int soundType,
                        bool normalizePeak, const RandomSource &random)
{
    if (!wav)
        return;
    const int n = std::max(p.nSamples, 0);
    wav->resize(n);
    double *w = wav->data();
    if (!usableRate(fs)) {
        qWarning() << "synthesizeStimulus: unusable sampling rate" << fs << "- silence";
        std::fill(w, w + n, 0.0);
        return;
    }
    const double carrierStep = p.cf * kTwoPi;
    const double modulationStep = p.fm * kTwoPi;
    // A depth of -1 would divide by zero; such an envelope is left unnormalised.
    const double scale = (normalizePeak && p.md + 1.0 != 0.0) ? 1.0 / (p.md + 1.0) : 1.0;
    const bool noise = soundType == 1;
    for (int i = 0; i < n; ++i) {
        const double t = double(i);
        const double c =
            noise ? 2.0 * (random() / kRandMax) - 1.0 : std::sin(t * carrierStep / fs + p.cfPhase);
        const double e = p.md * std::cos(t * modulationStep / fs + p.fmPhase) + 1.0;
        w[i] = e * p.amp * c * scale;
    }
}

void equalizeRms(QVector<double> *standard, const QVector<double> &deviant)
{
    if (!standard || standard->isEmpty())
        return;
    const double rStd = rms(*standard);
    const double rDev = rms(deviant);
    const double factor = rDev / rStd;
    if (deviant.isEmpty() || !(rStd > 0.0) || !std::isfinite(factor)) {
        qDebug() << "equalizeRms: level ratio undefined (standard RMS" << rStd << ", deviant RMS"
                 << rDev << ", deviant samples" << deviant.size() << ") - standard kept as is";
        return;
    }
    for (double &x : *standard)
        x *= factor;
}

void fillTimeAxis(QVector<double> *timeAxisMs, int nPoints, double fs)
{
    if (!timeAxisMs)
        return;
    const int n = std::max(nPoints, 0);
    timeAxisMs->resize(n);
    const bool usable = usableRate(fs);
    for (int i = 0; i < n; ++i)
        (*timeAxisMs)[i] = usable ? double(i) / fs * 1000.0 : 0.0;
}

void buildStimuli(const StimulusSettings &s, bool fullBuild, const RandomSource &random,
                  QVector<double> *timeAxisMs, QVector<double> *wavStd, QVector<double> *wavDev)
{
    if (fullBuild) {
        fillTimeAxis(timeAxisMs, s.nTimePoints, s.fs);
        synthesizeStimulus(wavStd, s.stimulus[0], s.fs, s.soundType, s.normalizePeak, random);
    }
    synthesizeStimulus(wavDev, s.stimulus[1], s.fs, s.soundType, s.normalizePeak, random);
    if (s.equalizeRms && wavDev)
        equalizeRms(wavStd, *wavDev);
}
