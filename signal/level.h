#pragma once

#include <QString>
#include <QVector>

#include <limits>

// Level computations of the sound chain: a level in dB SPL under a
// calibration, and whether what is to be played fits full scale. Pure
// functions; amplitudes are linear with full scale 1.

// RMS of a full-scale sine, 1 / sqrt(2): what a calibration's dB SPL refers to.
constexpr double kFullScaleSineRms = 0.70710678118654752;

// The factor by which stimuli whose standard has RMS `standardRms` (linear)
// are scaled so that the standard reads `levelDbSpl` dB SPL on a chain where a
// full-scale sine reads `dbSplFullScaleSine`:
//   kFullScaleSineRms * 10^((levelDbSpl - dbSplFullScaleSine) / 20) / standardRms.
// 0 for a standard of no RMS or an input that is not finite (silence rather
// than an infinite gain).
double splFactor(double levelDbSpl, double dbSplFullScaleSine, double standardRms);

// 20 log10(factor): the level in dB FS that a factor applies; -inf for 0.
double factorDbFs(double factor);

// Largest |sample| over every vector in `intervals`; 0 when all are empty.
double peakMagnitude(const QVector<const QVector<double> *> &intervals);

// Whether samples of peak magnitude `peak` reach the device unclipped: its
// nearest single-precision value (the samples are sent as float32) is at
// most 1.
bool fitsFullScale(double peak);

// A peak magnitude in dB FS, 20 log10(peak).
double peakDbFs(double peak);

// The highest level in dB FS at which stimuli now built at `appliedDbFs`
// with peak magnitude `peak` still fit: appliedDbFs - peakDbFs(peak).
double highestFittingDbFs(double appliedDbFs, double peak);

// A level as the messages show it, with a sign and one decimal: "+3.1 dB FS",
// "-3.1 dB FS". `round` chooses the tenth: -1 the largest not above `db` (a
// highest level shown can be typed in and still fits), +1 the smallest not
// below it (a peak beyond full scale never shows as 0.0), 0 the nearest.
QString dbFsText(double db, int round = 0);

// The "Warning" box's text for stimuli whose peak would be `peak` (beyond
// full scale) when built at `appliedDbFs`: names the peak and the highest
// "Level" that fits, in dB FS, and says that nothing is played. With a level
// in dB SPL (`levelDbSpl` finite) also the highest one in dB SPL.
QString clipText(double peak, double appliedDbFs,
                 double levelDbSpl = std::numeric_limits<double>::quiet_NaN());
