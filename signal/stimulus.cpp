/*
 * Synthesises a trial's standard and deviant stimuli and brings them to their levels. buildStimuli
 * drives the work: makeStimulus synthesises, ramps and scales each waveform, equalizeLevels then
 * matches their RMS, and a dB SPL factor comes last because it depends on the standard's final
 * RMS. A standard may be kept between builds, so the caller has to pass the same vectors again
 * and, in dB SPL, the level applied before. intervalStandard later picks the standard for an
 * interval.
 */
#include "stimulus.h"

#include "level.h"
#include "toolkit.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kRandMax = 2147483647.0;

bool usableRate(double fs)
{
    // A NaN fails the comparison and infinity fails isfinite.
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
        // A draw of 0 becomes -1 and the largest draw becomes +1. A sine takes nothing from the
        // random source.
        const double c =
            noise ? 2.0 * (random() / kRandMax) - 1.0 : std::sin(t * carrierStep / fs + p.cfPhase);
        // With a depth of 0.5 the envelope runs from 0.5 to 1.5; the scale of 1/1.5 brings its
        // peak back to the amplitude.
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
    // May be infinite or NaN for a silent or empty standard; the test below catches that before
    // any sample is touched. A silent deviant gives 0 and silences the standard.
    const double factor = rDev / rStd;
    if (deviant.isEmpty() || !(rStd > 0.0) || !std::isfinite(factor)) {
        qDebug() << "equalizeRms: level ratio undefined (standard RMS" << rStd << ", deviant RMS"
                 << rDev << ", deviant samples" << deviant.size() << ") - standard kept as is";
        return;
    }
    for (double &x : *standard)
        x *= factor;
}

namespace {
// The factor that brings `samples` to RMS `target`; 0 where equalizeRms would
// leave them as they are (empty, no RMS, a ratio that is not finite).
double rmsFactor(const QVector<double> &samples, double target)
{
    if (samples.isEmpty())
        return 0.0;
    const double r = rms(samples);
    const double factor = target / r;
    // 0 serves as the mark for "leave alone", so callers test for a factor above 0 before scaling.
    return r > 0.0 && std::isfinite(factor) ? factor : 0.0;
}

double peakOf(const QVector<double> &samples)
{
    double peak = 0.0;
    // std::max keeps its first argument when the second is NaN, so NaN samples are passed over.
    for (double x : samples)
        peak = std::max(peak, std::abs(x));
    return peak;
}
} // namespace

bool equalizeLevels(QVector<double> *standard, QVector<QVector<double>> *otherStandards,
                    QVector<double> *deviant, double standardLimit)
{
    if (!deviant)
        return false;
    QVector<QVector<double> *> standards;
    if (standard)
        standards.append(standard);
    if (otherStandards)
        for (QVector<double> &other : *otherStandards)
            standards.append(&other);
    // NaN for an empty deviant makes each rmsFactor 0, so nothing counts as clipping and
    // equalizeRms leaves the standards unchanged.
    const double rDev = deviant->isEmpty() ? std::nan("") : rms(*deviant);
    bool fits = true;
    // A trial pass that changes no samples: all standards must be checked before one is scaled.
    // With a limit of 1, a standard of RMS 0.5 and peak 1 against a deviant of RMS 0.6 needs a
    // factor of 1.2 and does not fit.
    for (const QVector<double> *v : standards) {
        const double factor = rmsFactor(*v, rDev);
        if (factor > 1.0 && peakOf(*v) * factor > standardLimit)
            fits = false;
    }
    if (fits) {
        for (QVector<double> *v : standards)
            equalizeRms(v, *deviant);
        return false;
    }
    // Raising would clip: the quietest stimulus sets the level of all.
    double target = rDev;
    // Standards without a usable ratio are left out, or a silent one would pull the target to 0.
    // In the example above the target becomes 0.5 and the deviant is scaled by 0.833.
    for (const QVector<double> *v : standards)
        if (rmsFactor(*v, rDev) > 0.0)
            target = std::min(target, rms(*v));
    for (QVector<double> *v : standards) {
        const double factor = rmsFactor(*v, target);
        if (factor > 0.0)
            for (double &x : *v)
                x *= factor;
    }
    // rDev is above 0 here, because only a finite factor above 1 leads to this branch.
    const double devFactor = target / rDev;
    for (double &x : *deviant)
        x *= devFactor;
    qDebug() << "equalizeLevels: a standard raised to the deviant's RMS would pass its amplitude"
             << standardLimit << "- all lowered to RMS" << target << "(deviant by" << devFactor
             << ")";
    return true;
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

int rampSamples(double rampDurS, double fs, int nSamples)
{
    // 0.01 s at 40000 Hz is 400 samples, cut to 250 for a stimulus of 501. The limit is applied
    // before the conversion to int, so a huge count cannot overflow.
    const double n = std::round(rampDurS * fs);
    if (!(n > 0.0) || !std::isfinite(n))
        return 0;
    // Rounding to the nearest sample may pass half of an odd count.
    return int(std::min(n, double(std::max(nSamples, 0) / 2)));
}

double levelFactor(double levelDbFs)
{
    if (!std::isfinite(levelDbFs))
        return 1.0;
    return std::pow(10.0, levelDbFs / 20.0);
}

namespace {
// One stimulus as heard before RMS equalisation: synthesised, ramped and
// scaled by the level. A ramp of 0 samples and a factor of 1 leave every
// sample as synthesised, bit for bit.
void makeStimulus(QVector<double> *wav, const StimulusParameters &p, const StimulusSettings &s,
                  const RandomSource &random)
{
    synthesizeStimulus(wav, p, s.fs, s.soundType, s.normalizePeak, random);
    // Ramping comes before any RMS is measured, so equalisation and the dB SPL factor include the
    // quieter edges. wav must not be null here; buildStimuli checks its pointers first.
    const int nRamp = rampSamples(s.rampDurS, s.fs, wav->size());
    if (nRamp > 0)
        cosRamp(wav, nRamp);
    // In dB SPL the level waits for the common factor at the end of buildStimuli.
    const double factor = s.levelInSpl ? 1.0 : levelFactor(s.levelDbFs);
    if (factor != 1.0)
        for (double &x : *wav)
            x *= factor;
}
} // namespace

void buildStimuli(const StimulusSettings &s, bool fullBuild, const RandomSource &random,
                  QVector<double> *timeAxisMs, QVector<double> *wavStd, QVector<double> *wavDev,
                  QVector<QVector<double>> *otherStandards, double *appliedDbFs)
{
    const bool newNoise = s.soundType == 1 && s.noiseMode == NewInEveryInterval;
    if (fullBuild)
        fillTimeAxis(timeAxisMs, s.nTimePoints, s.fs);
    const bool newStandard = fullBuild || newNoise;
    if (newStandard && wavStd)
        makeStimulus(wavStd, s.stimulus[0], s, random);
    else if (s.levelInSpl && !s.equalizeRms && wavStd) {
        // The kept standard carries the previous build's factor.
        const double previous = levelFactor(s.levelDbFs);
        // A very low level can underflow to a factor of 0, which must not be divided by.
        if (previous > 0.0)
            for (double &x : *wavStd)
                x /= previous;
    }
    // The order of standard, deviant, further standards decides which random draws each one gets.
    if (wavDev)
        makeStimulus(wavDev, s.stimulus[1], s, random);
    if (otherStandards) {
        otherStandards->resize(newNoise ? 2 : 0);
        for (QVector<double> &other : *otherStandards)
            makeStimulus(&other, s.stimulus[0], s, random);
    }
    if (s.equalizeRms && wavDev) {
        // The standard's amplitude at the level made so far (dB SPL comes later).
        const double limit =
            std::abs(s.stimulus[0].amp) * (s.levelInSpl ? 1.0 : levelFactor(s.levelDbFs));
        equalizeLevels(wavStd, otherStandards, wavDev, limit);
    }
    double applied = s.levelDbFs;
    if (s.levelInSpl) {
        // One factor for all stimuli keeps their relative levels. Without a standard the RMS is 0,
        // so the factor is 0 and the rest become silent.
        const double factor =
            splFactor(s.levelDbSpl, s.dbSplFullScaleSine, wavStd ? rms(*wavStd) : 0.0);
        QVector<QVector<double> *> all{wavStd, wavDev};
        if (otherStandards)
            for (QVector<double> &other : *otherStandards)
                all.append(&other);
        for (QVector<double> *v : all)
            if (v)
                for (double &x : *v)
                    x *= factor;
        applied = factorDbFs(factor);
    }
    if (appliedDbFs)
        *appliedDbFs = applied;
}

int standardOrdinal(int k, const QVector<bool> &stimSequence)
{
    if (k < 0 || k >= stimSequence.size() || stimSequence[k])
        return -1;
    // For the sequence false, true, false, false, interval 2 has one false before it and gives 1;
    // interval 3 gives 2.
    return int(std::count(stimSequence.begin(), stimSequence.begin() + k, false));
}

const QVector<double> &intervalStandard(int k, const QVector<bool> &stimSequence,
                                        const QVector<double> &wavStd,
                                        const QVector<QVector<double>> &otherStandards)
{
    const int ordinal = standardOrdinal(k, stimSequence);
    // Ordinals 0 and -1 both fall through to wavStd. The result refers to the caller's vector, not
    // to a copy.
    if (ordinal >= 1 && ordinal <= otherStandards.size())
        return otherStandards[ordinal - 1];
    return wavStd;
}
