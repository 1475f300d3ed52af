#pragma once

#include <QVector>

#include <functional>

// The random source the builder draws its noise from: each call returns an
// integer in [0, 2147483647]. The window passes qrand; tests pass a fixed
// sequence.
using RandomSource = std::function<int()>;

// One stimulus of a trial. Frequencies in Hz, depth as a fraction (0.5 =
// 50 %), amplitude linear, start phases in radians.
struct StimulusParameters
{
    int nSamples = 0;
    double cf = 1000.0;
    double fm = 40.0;
    double md = 0.0;
    double amp = 1.0;
    double cfPhase = 0.0;
    double fmPhase = 0.0;
};

// How a noise carrier's standards are drawn.
enum NoiseMode {
    // One standard sample, made at the start of a run and kept for all of it:
    // a trial's three standards are the same noise.
    FrozenStandard = 0,
    // A fresh sample for each of a trial's four intervals on every build, so
    // that no interval can be told by its noise sample alone.
    NewInEveryInterval = 1,
};

// Everything a build of the standard and the deviant needs. The defaults of
// noiseMode, rampDurS and levelDbFs change nothing.
struct StimulusSettings
{
    double fs = 40000.0;            // sampling rate, Hz
    int soundType = 0;              // 0 sinusoidal carrier, 1 white-noise carrier
    bool normalizePeak = true;      // divide by (1 + depth): envelope peak = amplitude
    bool equalizeRms = true;        // scale the standard to the deviant's RMS
    int nTimePoints = 0;            // entries of the waveform charts' time axis
    StimulusParameters stimulus[2]; // [0] standard, [1] deviant
    int noiseMode = FrozenStandard; // NoiseMode; nothing changes with a sinusoidal carrier
    double rampDurS = 0.0;          // raised-cosine onset and offset ramps, s (0: none)
    double levelDbFs = 0.0;         // every stimulus scaled by 10^(levelDbFs / 20)
    // Level in dB SPL instead: the stimuli are made at full scale and, after
    // every other step, all scaled by one factor (splFactor) so that the
    // standard's RMS reads levelDbSpl on a chain where a full-scale sine
    // reads dbSplFullScaleSine. levelDbFs is then the level a kept standard
    // already carries (the previous build's), taken out before it is scaled
    // again.
    bool levelInSpl = false;
    double levelDbSpl = 0.0;
    double dbSplFullScaleSine = 0.0;
};

// Writes p.nSamples samples of a sinusoidally amplitude-modulated sinusoid or
// noise into *wav (resized; every element overwritten):
//   carrier c = sin(2 pi cf i / fs + cfPhase), or 2 * random() / 2147483647 - 1
//   sample    = (md * cos(2 pi fm i / fs + fmPhase) + 1) * amp * c
//   times 1 / (md + 1) with normalizePeak.
// Noise takes one draw per sample, in index order. A sampling rate that is not
// positive and finite gives silence (zeros), not NaN.
void synthesizeStimulus(QVector<double> *wav, const StimulusParameters &p, double fs, int soundType,
                        bool normalizePeak, const RandomSource &random);

// Multiplies *standard by rms(deviant) / rms(standard), so that both have the
// deviant's level. Left unscaled when the standard is empty, and also when
// the ratio is undefined: an empty deviant or a standard of zero RMS.
void equalizeRms(QVector<double> *standard, const QVector<double> &deviant);

// Gives the standards and the deviant one RMS without a sample beyond its
// amplitude (`standardLimit` for a standard, as its amplitude and level give
// it). Each standard is scaled to the deviant's RMS as equalizeRms does,
// unless that would lift one of its samples beyond standardLimit: then every
// stimulus is scaled to the lowest RMS among them instead (the louder ones
// down, each by a factor of at most 1; the deviant too). Standards or ratios
// that equalizeRms would leave alone are left alone here as well. Returns
// true when the deviant was scaled down.
bool equalizeLevels(QVector<double> *standard, QVector<QVector<double>> *otherStandards,
                    QVector<double> *deviant, double standardLimit);

// Samples of a ramp of rampDurS s at fs Hz, to the nearest sample, at most
// half of nSamples so that the onset and offset ramps never overlap; 0 for
// anything not positive and finite.
int rampSamples(double rampDurS, double fs, int nSamples);

// The linear factor of a level in dB re full scale, 10^(levelDbFs / 20): 1
// (exactly) at 0 dB FS, 0.1 at -20 dB FS. A level that is not finite gives 1.
double levelFactor(double levelDbFs);

// Time of sample i in ms, i / fs * 1000, for nPoints samples (none for
// nPoints < 1; all 0 for a sampling rate that is not positive and finite).
void fillTimeAxis(QVector<double> *timeAxisMs, int nPoints, double fs);

// One build as the main window does it. A full build (at start and on "View")
// makes the time axis, the standard and then the deviant; otherwise (during a
// run) only the deviant is made anew and the kept standard and time axis stay.
// Each stimulus made is synthesised, ramped (rampDurS) and scaled by the
// level, in that order. Then, with equalizeRms, the standard is rescaled to
// the deviant's RMS; as the deviant already carries the level, every stimulus
// leaves as if the level had been applied last. Where raising a standard to
// the deviant's RMS would put a sample beyond its amplitude (a sine that is
// not a whole number of cycles long, a deep standard modulation), the louder
// stimuli are lowered to the quietest one's RMS instead (equalizeLevels).
//
// With a noise carrier and NewInEveryInterval, every build (full or not) makes
// the standard of a trial's first standard interval (*wavStd), the deviant,
// and then two more standards into *otherStandards, for the second and third
// standard intervals (see standardOrdinal), each drawn afresh and each
// equalised on its own. Otherwise *otherStandards is emptied: all standard
// intervals play *wavStd.
//
// *appliedDbFs (when given) receives the level in dB FS that the build
// applied: levelDbFs, or with levelInSpl 20 log10 of the factor.
void buildStimuli(const StimulusSettings &s, bool fullBuild, const RandomSource &random,
                  QVector<double> *timeAxisMs, QVector<double> *wavStd, QVector<double> *wavDev,
                  QVector<QVector<double>> *otherStandards = nullptr,
                  double *appliedDbFs = nullptr);

// Which of a trial's standards interval k (0-based) plays: 0 for the first
// interval that does not hold the deviant, 1 for the second, 2 for the third.
// stimSequence is true at the deviant's interval. -1 for the deviant's
// interval and for k outside stimSequence.
int standardOrdinal(int k, const QVector<bool> &stimSequence);

// The standard that interval k (0-based) plays, by its standardOrdinal:
// wavStd for the first, otherStandards[0] and [1] for the second and third;
// wavStd also whenever otherStandards has no sample for it (frozen noise, a
// sinusoid, or k being the deviant's interval).
const QVector<double> &intervalStandard(int k, const QVector<bool> &stimSequence,
                                        const QVector<double> &wavStd,
                                        const QVector<QVector<double>> &otherStandards);
