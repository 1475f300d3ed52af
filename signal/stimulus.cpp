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

namespace {
// Whether cos(i * modulationStep / fs + fmPhase) is finite for every i < n,
// so that a depth of 0 gives an envelope of exactly 1 without it.
bool finiteModulator(int n, double modulationStep, double fs, double fmPhase)
{
    return std::isfinite(std::abs(double(n) * modulationStep / fs) + std::abs(fmPhase));
}

// The modulator's cosine at every sample, for the last frequency, phase,
// length and rate asked for: the cosine was most of a stimulus's cost, and a
// run's builds (with a noise carrier four stimuli each) share one modulator.
class Modulator
{
public:
    const double *cosines(const StimulusParameters &p, double fs)
    {
        const int n = std::max(p.nSamples, 0);
        if (n != m_n || p.fm != m_fm || p.fmPhase != m_fmPhase || fs != m_fs) {
            m_n = n;
            m_fm = p.fm;
            m_fmPhase = p.fmPhase;
            m_fs = fs;
            m_cosines.resize(n);
            const double modulationStep = p.fm * kTwoPi;
            double *c = m_cosines.data();
            for (int i = 0; i < n; ++i)
                c[i] = std::cos(double(i) * modulationStep / fs + p.fmPhase);
        }
        return m_cosines.constData();
    }

private:
    int m_n = -1;
    double m_fm = 0.0;
    double m_fmPhase = 0.0;
    double m_fs = 0.0;
    QVector<double> m_cosines;
};

// synthesizeStimulus, with the modulator's cosines from `modulator` when
// given (none is needed for a depth of 0).
void synthesize(QVector<double> *wav, const StimulusParameters &p, double fs, int soundType,
                bool normalizePeak, const RandomSource &random, Modulator *modulator)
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
    // 0 x a finite cosine + 1 is 1 to the bit, so a steady envelope needs none.
    const bool steady = p.md == 0.0 && finiteModulator(n, modulationStep, fs, p.fmPhase);
    const double *m = (steady || !modulator) ? nullptr : modulator->cosines(p, fs);
    for (int i = 0; i < n; ++i) {
        const double t = double(i);
        const double c =
            noise ? 2.0 * (random() / kRandMax) - 1.0 : std::sin(t * carrierStep / fs + p.cfPhase);
        const double e =
            steady ? 1.0 : p.md * (m ? m[i] : std::cos(t * modulationStep / fs + p.fmPhase)) + 1.0;
        w[i] = e * p.amp * c * scale;
    }
}
} // namespace

void synthesizeStimulus(QVector<double> *wav, const StimulusParameters &p, double fs, int soundType,
                        bool normalizePeak, const RandomSource &random)
{
    synthesize(wav, p, fs, soundType, normalizePeak, random, nullptr);
}

namespace {
// equalizeRms with both RMS values known (each is a pass over the samples).
void scaleToRms(QVector<double> *standard, double rStd, const QVector<double> &deviant, double rDev)
{
    const double factor = rDev / rStd;
    if (deviant.isEmpty() || !(rStd > 0.0) || !std::isfinite(factor)) {
        qDebug() << "equalizeRms: level ratio undefined (standard RMS" << rStd << ", deviant RMS"
                 << rDev << ", deviant samples" << deviant.size() << ") - standard kept as is";
        return;
    }
    for (double &x : *standard)
        x *= factor;
}
} // namespace

void equalizeRms(QVector<double> *standard, const QVector<double> &deviant)
{
    if (!standard || standard->isEmpty())
        return;
    scaleToRms(standard, rms(*standard), deviant, rms(deviant));
}

namespace {
// The factor that brings samples of RMS `r` to RMS `target`; 0 where
// equalizeRms would leave them as they are (empty, no RMS, a ratio that is
// not finite).
double rmsFactor(bool empty, double r, double target)
{
    if (empty)
        return 0.0;
    const double factor = target / r;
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
    // Each RMS once: the samples do not change until they are scaled.
    QVector<double> rStd;
    for (const QVector<double> *v : standards)
        rStd.append(v->isEmpty() ? 0.0 : rms(*v));
    const double rDev = deviant->isEmpty() ? std::nan("") : rms(*deviant);
    bool fits = true;
    for (int i = 0; i < standards.size(); ++i) {
        const double factor = rmsFactor(standards[i]->isEmpty(), rStd[i], rDev);
        if (factor > 1.0 && peakOf(*standards[i]) * factor > standardLimit)
            fits = false;
    }
    if (fits) {
        for (int i = 0; i < standards.size(); ++i)
            if (!standards[i]->isEmpty())
                scaleToRms(standards[i], rStd[i], *deviant, rDev);
        return false;
    }
    // Raising would clip: the quietest stimulus sets the level of all.
    double target = rDev;
    for (int i = 0; i < standards.size(); ++i)
        if (rmsFactor(standards[i]->isEmpty(), rStd[i], rDev) > 0.0)
            target = std::min(target, rStd[i]);
    for (int i = 0; i < standards.size(); ++i) {
        const double factor = rmsFactor(standards[i]->isEmpty(), rStd[i], target);
        if (factor > 0.0)
            for (double &x : *standards[i])
                x *= factor;
    }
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
                  const RandomSource &random, Modulator *modulator)
{
    synthesize(wav, p, s.fs, s.soundType, s.normalizePeak, random, modulator);
    const int nRamp = rampSamples(s.rampDurS, s.fs, wav->size());
    if (nRamp > 0)
        cosRamp(wav, nRamp);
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
    // Kept from build to build: during a run only the depth moves, so the
    // cosines of the last build serve the next one.
    thread_local Modulator modulator;
    if (newStandard && wavStd)
        makeStimulus(wavStd, s.stimulus[0], s, random, &modulator);
    else if (s.levelInSpl && !s.equalizeRms && wavStd) {
        // The kept standard carries the previous build's factor.
        const double previous = levelFactor(s.levelDbFs);
        if (previous > 0.0)
            for (double &x : *wavStd)
                x /= previous;
    }
    if (wavDev)
        makeStimulus(wavDev, s.stimulus[1], s, random, &modulator);
    if (otherStandards) {
        otherStandards->resize(newNoise ? 2 : 0);
        for (QVector<double> &other : *otherStandards)
            makeStimulus(&other, s.stimulus[0], s, random, &modulator);
    }
    if (s.equalizeRms && wavDev) {
        // The standard's amplitude at the level made so far (dB SPL comes later).
        const double limit =
            std::abs(s.stimulus[0].amp) * (s.levelInSpl ? 1.0 : levelFactor(s.levelDbFs));
        equalizeLevels(wavStd, otherStandards, wavDev, limit);
    }
    double applied = s.levelDbFs;
    if (s.levelInSpl) {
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
