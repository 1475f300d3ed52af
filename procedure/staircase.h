#pragma once

#include "data.h"

#include <QVector>

// The adaptive track: a one-down, two-up staircase in decibel steps on the
// deviant's value (a fraction: modulation depth of 1, or frequency difference
// relative to the standard carrier cf[0]). Everything here is a plain function
// of its arguments, used by the main window and by bench/staircase_sim alike.

// Start values of the deviant for a run: mainParameter 0 (frequency
// discrimination) starts 5 % below the standard carrier with no modulation,
// 1 (modulation detection) at 50 % depth on the standard's carrier. Other
// values leave the vectors alone. Index 1 of each vector is the deviant.
void resetDeviantStart(int mainParameter, QVector<double> &md, QVector<double> &fd,
                       QVector<double> &cf);

// Upper limits of the adapted value: a depth of 100 %, and a frequency
// difference that keeps the deviant's carrier above 0 Hz.
constexpr double kMdCap = 1.0;
constexpr double kFdCap = 0.9999;

// Amplitude factor of a change by stepDb decibels: 10^(stepDb / 20).
double dbFactor(int stepDb);

// Step size in dB after reversalCount reversals: stepSizes[reversalCount], the
// last entry for counts beyond the table, the first for negative counts, and 0
// for an empty table.
int stepSizeDb(const QVector<int> &stepSizes, int reversalCount);

// value moved by stepDb decibels, then lowered to cap if above it. There is no
// lower limit: a shrinking value approaches 0 geometrically.
double nextValue(double value, int stepDb, double cap);

// The deviant's value and the record of one answer. parameterValue is fd1 for
// mainParameter 0, md1 for 1, and 0 otherwise; the answer is correct when it
// names the interval that held the deviant.
Record scoreAnswer(int mainParameter, double md1, double fd1, int stimPosition, int response,
                   double reactionTimeMs);

// What the answer just scored (the last of records) does to the track:
// stepDown after a correct answer, stepUp after an incorrect one; a reversal
// when the previous answer's correctness differs. The first answer of a run
// never counts as a reversal. An empty list gives stepDown and no reversal.
struct StepDecision
{
    int stepDirection = -1;
    bool reversal = false;
};
StepDecision reversalStep(const QVector<Record> &records, int stepUp, int stepDown);

// Applies reversalStep to the run in data: sets stepDirection and, on a
// reversal, stores the answer's value in reversalValues[reversalCount] (the
// vector grows if it has no slot for it) and counts it. Returns true when
// reversalCount has reached nReversals, that is, the run is complete.
bool advanceTrack(Data &data);

// Threshold estimate: arithmetic mean of the values at the last nToCalc
// reversals of a run of nReversals, that is, of reversalValues[nReversals -
// nToCalc .. nReversals - 1]. nToCalc is limited to nReversals, and only
// entries that exist are averaged. 0 when nothing is averaged (nToCalc or
// nReversals 0 or less), so the result is never NaN.
double thresholdEstimate(const QVector<double> &reversalValues, int nReversals, int nToCalc);

// Mean reaction time in ms over all records, correct and incorrect; 0 for no
// records.
double meanReactionTime(const QVector<Record> &records);

// A finished run's results into data: threshold (thresholdEstimate of its
// reversals; for a run its trial limit stopped, the mean of the last
// nReversalsToCalc reversals it has, or without any the last value presented)
// and reactionTime (meanReactionTime of its records).
void estimateRunResults(Data &data);
