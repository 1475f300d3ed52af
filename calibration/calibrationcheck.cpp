/*
 * Checks the calibration dialog's fields in their order on screen and words the first problem
 * found. An empty string means that every field judged is in range.
 */
#include "calibrationcheck.h"

#include "panelcheck.h"

#include <algorithm>

namespace {
// The panel's own range helpers, so that both speak alike.
const auto num = rangeNumber;
const auto inClosed = inClosedRange;
} // namespace

QString checkCalibrationFields(double toneHz, double toneDbFs, double measuredDbSpl,
                               bool withMeasured, int rateHz, bool noise)
{
    using namespace CalibrationLimits;
    const double nyquist = rateHz / 2.0;
    // Written as a negated "in range" so that NaN, which fails every comparison, is refused too.
    // At 32000 Hz the tone must stay below 16000 Hz; at 48000 Hz the fixed 20000 Hz limit is
    // reached first.
    if (!noise && !(toneHz >= toneHzMin && toneHz <= toneHzMax && toneHz < nyquist))
        return QString("Tone frequency (Hz) must be from %1 to %2 Hz and below %3 Hz (half the "
                       "sampling rate).")
            .arg(num(toneHzMin), num(toneHzMax), num(nyquist));
    if (!inClosed(toneDbFs, toneDbFsMin, toneDbFsMax))
        return QString("Tone level (dB FS) must be from %1 to %2 dB FS.")
            .arg(num(toneDbFsMin), num(toneDbFsMax));
    if (withMeasured && !inClosed(measuredDbSpl, measuredMin, measuredMax))
        return QString("Measured (dB SPL) must be from %1 to %2 dB SPL.")
            .arg(num(measuredMin), num(measuredMax));
    return QString();
}
