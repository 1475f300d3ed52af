#pragma once

#include "data.h"

// Which calibration a carrier is played with on a chain whose measured points
// are chain.chainTones (any order) and chain.chainNoise:
// - a sinusoidal carrier at carrierHz: the tone point at that frequency;
//   between two measured tones, the dB SPL interpolated linearly over
//   log-frequency; below the lowest or above the highest, that nearest
//   point. Not valid without a tone point.
// - a noise carrier: the noise point; without one, the tone points read at
//   1000 Hz, as a store of one point was read before noise calibrations
//   (that point).
// The result carries the chain's device, ear and points, and `how`.
ChainCalibration calibrationFor(const ChainCalibration &chain, bool noiseCarrier, double carrierHz);
