#pragma once

#include <QString>

// Ranges of the calibration dialog's fields and of the level in dB SPL.
namespace CalibrationLimits {
constexpr double toneHzMin = 20.0;
constexpr double toneHzMax = 20000.0; // and below half the sampling rate
constexpr double toneDbFsMin = -100.0;
constexpr double toneDbFsMax = 0.0;
// What sound level meters read; the measured level of a tone a lab can hear.
constexpr double measuredMin = 10.0;
constexpr double measuredMax = 150.0;
} // namespace CalibrationLimits

// The message naming the first of the dialog's fields out of its range, or an
// empty string. The tone's fields are judged for "Play" and "Save", the
// measured level only for "Save" (withMeasured). rateHz is the rate the tone
// is played at. For the noise (`noise`) the tone's frequency is not judged.
QString checkCalibrationFields(double toneHz, double toneDbFs, double measuredDbSpl,
                               bool withMeasured, int rateHz, bool noise = false);
