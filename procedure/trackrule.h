#pragma once

#include "data.h"
#include "tracksettings.h"

#include <QString>
#include <QVector>

// The track's rule (tracksettings.h) applied to a run's Data. At the defaults
// the functions below reproduce the program's one-down, two-up track to the
// last bit: moveDeviant with the default rule takes the staircase's steps of
// Data's stepSizes table.

// Reversals after which the finer step applies, as in the default track.
constexpr int kFineStepFromReversal = 2;

// The step down in dB after reversalCount reversals (positive).
double stepDownDb(const TrackRule &rule, int reversalCount);

// Signed step in dB of one answer, reversalCount counted after it: minus the
// step down after a correct answer, plus stepUpRatio times it after a wrong
// one. At the defaults -2, +4, then -1, +2 dB.
double trackStepDb(const TrackRule &rule, bool correct, int reversalCount);

// Upper limit of the adapted value for mainParameter: kFdCap (0), kMdCap (1),
// infinity otherwise.
double valueCap(int mainParameter);

// A value at (or above) the limit of mainParameter: a reversal there was
// capped, and says only that the task could not be done at the limit.
bool atCap(int mainParameter, double value);

// The run is over after the answer just counted by advanceTrack(Data &): the
// set number of reversals, or the trial limit (records counted).
bool trackFinished(const Data &data, const TrackRule &rule);

// Ended by the trial limit before the set number of reversals; a run that
// reaches both on the same answer counts as ended by its reversals.
bool stoppedByTrialLimit(const Data &data, const TrackRule &rule);

// Moves the adapted value one step of the rule in the direction advanceTrack
// chose (data.stepDirection < 0: down), with its cap; in frequency mode cf[1]
// follows as (1 - fd[1]) * cf[0]. Returns false, changing nothing, for any
// other mainParameter.
bool moveDeviant(Data &data, const TrackRule &rule);

// The reversals a threshold averages: the last nToCalc of the reversalCount
// collected (all of them when fewer), so a run stopped by its trial limit uses
// what it has. For a completed run (reversalCount == nReversals) these are the
// values thresholdEstimate averages, and mean is bit for bit its result.
struct ReversalSummary
{
    double mean = 0.0; // a fraction, like the values; 0 when used is 0
    int used = 0;      // reversals averaged
    int capped = 0;    // of those used, at the cap of mainParameter
};
ReversalSummary summarizeReversals(const QVector<double> &reversalValues, int reversalCount,
                                   int nToCalc, int mainParameter);
