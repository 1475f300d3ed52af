#pragma once

#include <QVector>

// Making and measuring sample vectors, and drawing random integers.
//
// A sample vector holds sample i at time i / fs s; amplitudes are linear and
// nothing here clips them. Phases of sine and sam are in degrees. Random
// numbers come from the program's single source, qrand (0 ... 2147483647).
// Problems the user must see go out as "Warning" boxes through showWarning;
// the function then carries on as described.

// count values uniform in [0, 1], drawn in index order. Reseeds the shared
// source with the current time in whole seconds on every call, so two calls
// within the same second give the same values. Empty for count < 1.
QVector<double> whiteNoise(int count);

// floor(fs * durSeconds) samples of amplitude * sin(2 pi f i / fs + phase);
// empty when that count is below 1.
QVector<double> sine(double fs, double durSeconds, double freqHz, double amplitude,
                     double phaseDeg);

// Sinusoidally amplitude-modulated sinusoid, floor(fs * durSeconds) samples:
// sin(carrier) * (m * cos(modulator) + 1) * amplitude. The modulator is a
// cosine, so with modulation phase 0 the envelope starts at its peak. With
// normalise the envelope's peak amplitude * (1 + m) is brought back to
// amplitude.
QVector<double> sam(double fs, double durSeconds, double carrierHz, double modulationHz,
                    double depth, double amplitude, double carrierPhaseDeg,
                    double modulationPhaseDeg, bool normalise);

// Onset and offset ramps over nPoints samples at each end, weight w(i) with
// x = i / nPoints: raised cosine (1 - cos(pi x)) / 2, its square, or x. The
// first and last samples become 0; the weight stays below 1 inside the ramp.
// A vector shorter than 2 * nPoints gets a "Warning" box and is ramped all
// the same; a ramp longer than the vector weights only the samples that exist
// (both ends then overlap). nPoints < 1 leaves the vector as it is.
QVector<double> cosRamp(QVector<double> samples, int nPoints);
QVector<double> cos2Ramp(QVector<double> samples, int nPoints);
QVector<double> linearRamp(QVector<double> samples, int nPoints);
void cosRamp(QVector<double> *samples, int nPoints);
void cos2Ramp(QVector<double> *samples, int nPoints);
void linearRamp(QVector<double> *samples, int nPoints);

// Seeds the shared source once with `seed` and remembers it, so that a run can
// be reproduced from the seed in the log and the run's files. The program does
// this once at start with entropySeed(); tests pass a fixed seed.
void seedRandom(quint32 seed);
// The seed last given to seedRandom (1, the source's own start, before that).
quint32 randomSeed();
// A seed from the system's high-entropy source.
quint32 entropySeed();

// Random integer in [min, max], both included; never seeds the source. With
// max < min a "Warning" box is shown and min is forced to max (as in
// randomIntegers), so the result is max.
int randomInteger(int min, int max);

// count random integers in [min, max], drawn in index order after reseeding
// the source with the current time. With min > max a "Warning" box is shown
// and min is forced to max. Empty for count < 1.
QVector<int> randomIntegers(int count, int min, int max);

// Root mean square. The integer form sums the squares exactly; an empty
// vector gives NaN (0 / 0).
double rms(const QVector<int> &values);
double rms(const QVector<double> &samples);
