/*
 * Builds the level reference for one carrier from the points stored for a sound chain.
 * calibrationFor picks the noise point or the tones, and atFrequency matches or interpolates among
 * the tones. Each path starts from emptyFrom, whose level is NaN, so a result becomes valid only
 * once a level is filled in.
 */
#include "calibrationchoice.h"

#include <algorithm>
#include <cmath>

namespace {
// The frequency a noise carrier reads the tones at without a noise point:
// the calibration tone's default.
constexpr double kNoiseFallbackHz = 1000.0;

QString hzText(double hz)
{
    return QString::number(hz, 'g', 6) + " Hz";
}

QString pointText(const CalibrationPoint &p)
{
    return QString("%1 dB SPL for a full-scale sine, %2")
        .arg(QString::number(p.dbSplFullScaleSine, 'f', 2), p.date);
}

// The chain's identity and points in a result that is not valid yet.
ChainCalibration emptyFrom(const ChainCalibration &chain)
{
    ChainCalibration c;
    c.device = chain.device;
    c.ear = chain.ear;
    c.chainTones = chain.chainTones;
    c.chainNoise = chain.chainNoise;
    return c;
}

void takePoint(ChainCalibration &c, const CalibrationPoint &p)
{
    c.dbSplFullScaleSine = p.dbSplFullScaleSine;
    c.toneHz = p.toneHz;
    c.date = p.date;
}

ChainCalibration atFrequency(const ChainCalibration &chain, double hz)
{
    ChainCalibration c = emptyFrom(chain);
    QVector<CalibrationPoint> tones;
    for (const CalibrationPoint &p : chain.chainTones)
        if (p.valid() && p.toneHz > 0.0)
            tones.append(p);
    // NaN fails hz > 0.0 and infinity fails isfinite, so both leave here with the level still NaN.
    // The filter above keeps zero and negative frequencies out of the logarithms below.
    if (tones.isEmpty() || !(hz > 0.0) || !std::isfinite(hz)) {
        c.how = "no tone calibration";
        return c;
    }
    std::sort(tones.begin(), tones.end(), [](const CalibrationPoint &a, const CalibrationPoint &b) {
        return a.toneHz < b.toneHz;
    });
    // A carrier a hair off a measured tone (typed "4000" against 4000.0001)
    // is that tone.
    const auto same = [hz](double f) { return std::abs(f - hz) <= 1e-9 * hz; };
    // Has to come before the search further down: with a single tone equal to hz, neither range
    // test would fire and tones[1] would not exist.
    for (const CalibrationPoint &p : tones)
        if (same(p.toneHz)) {
            takePoint(c, p);
            c.how = QString("the tone measured at %1: %2").arg(hzText(p.toneHz), pointText(p));
            return c;
        }
    if (hz < tones.first().toneHz || hz > tones.last().toneHz) {
        const CalibrationPoint &p = hz < tones.first().toneHz ? tones.first() : tones.last();
        takePoint(c, p);
        c.how = QString("the nearest tone, measured at %1 (%2 lies %3 every measured tone): %4")
                    .arg(hzText(p.toneHz), hzText(hz),
                         hz < p.toneHz ? QString("below") : QString("above"), pointText(p));
        return c;
    }
    // From here hz lies strictly between the first and last tone, so tones[1] exists, the loop
    // stops at the last tone at the latest, and lo and hi differ in frequency, which keeps the
    // divisor below nonzero.
    int k = 1;
    while (tones[k].toneHz < hz)
        ++k;
    const CalibrationPoint &lo = tones[k - 1];
    const CalibrationPoint &hi = tones[k];
    // With tones at 1000 Hz (100 dB) and 4000 Hz (96 dB), a 2000 Hz carrier gives t = log 2 / log
    // 4 = 0.5, hence 98 dB.
    const double t = std::log(hz / lo.toneHz) / std::log(hi.toneHz / lo.toneHz);
    c.dbSplFullScaleSine =
        lo.dbSplFullScaleSine + t * (hi.dbSplFullScaleSine - lo.dbSplFullScaleSine);
    c.toneHz = hz;
    // As old as the older of its measurements.
    c.date = std::min(lo.date, hi.date);
    c.interpolatedFrom = {lo, hi};
    c.how = QString("interpolated at %1 between the tones measured at %2 (%3) and %4 (%5): "
                    "%6 dB SPL for a full-scale sine")
                .arg(hzText(hz), hzText(lo.toneHz), pointText(lo), hzText(hi.toneHz), pointText(hi),
                     QString::number(c.dbSplFullScaleSine, 'f', 2));
    return c;
}
} // namespace

ChainCalibration calibrationFor(const ChainCalibration &chain, bool noiseCarrier, double carrierHz)
{
    if (!noiseCarrier)
        return atFrequency(chain, carrierHz);
    if (chain.chainNoise.valid()) {
        ChainCalibration c = emptyFrom(chain);
        takePoint(c, chain.chainNoise);
        c.toneHz = 0.0;
        c.noise = true;
        c.how = "the noise calibration: " + pointText(chain.chainNoise);
        return c;
    }
    ChainCalibration c = atFrequency(chain, kNoiseFallbackHz);
    // `noise` stays false on this path, which tells the result apart from one made with the noise
    // point.
    c.how = "no noise calibration; the tones read at " + hzText(kNoiseFallbackHz) + ": " + c.how;
    return c;
}
