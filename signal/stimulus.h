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

// Everything a build of the standard and the deviant needs.
struct StimulusSettings
{
    double fs = 40000.0;            // sampling rate, Hz
    int soundType = 0;              // 0 sinusoidal carrier, 1 white-noise carrier
    bool normalizePeak = true;      // divide by (1 + depth): envelope peak = amplitude
    bool equalizeRms = true;        // scale the standard to the deviant's RMS
    int nTimePoints = 0;            // entries of the waveform charts' time axis
    StimulusParameters stimulus[2]; // [0] standard, [1] deviant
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

// Time of sample i in ms, i / fs * 1000, for nPoints samples (none for
// nPoints < 1; all 0 for a sampling rate that is not positive and finite).
void fillTimeAxis(QVector<double> *timeAxisMs, int nPoints, double fs);

// One build as the main window does it. A full build (at start and on "View")
// makes the time axis, the standard and then the deviant; otherwise (during a
// run) only the deviant is made anew and the kept standard and time axis stay.
// Then, with equalizeRms, the standard is rescaled to the deviant's RMS.
void buildStimuli(const StimulusSettings &s, bool fullBuild, const RandomSource &random,
                  QVector<double> *timeAxisMs, QVector<double> *wavStd, QVector<double> *wavDev);
