#pragma once

#include "data.h"

#include <QString>
#include <QVector>

// The lab's choice of track: a weighted up-down rule (Kaernbach) whose step up
// is p / (1 - p) times the step down, so that the track converges on p
// correct; two step sizes (before and from the second reversal) and an
// optional limit on the number of trials. The defaults are the program's
// one-down, two-up track with 2 and 1 dB steps and no limit, reproduced to the
// last bit by the functions below (moveDeviant(Data &, const TrackRule &)
// gives the same values as moveDeviant(Data &)).
struct TrackRule
{
    double targetPercent = 66.7; // 51..95; 66.7 is read as exactly 2/3
    double stepDownDb = 2.0;     // 0.1..10, until the second reversal
    double stepDownFineDb = 1.0; // 0.1..10, from the second reversal on
    int trialLimit = 0;          // 0: none; else 1..1000 trials end the run
};

constexpr double kTargetPercentMin = 51.0;
constexpr double kTargetPercentMax = 95.0;
constexpr double kTargetPercentDefault = 66.7;
constexpr double kStepDbMin = 0.1;
constexpr double kStepDbMax = 10.0;
constexpr int kTrialLimitMax = 1000;

// Reversals after which the finer step applies, as in the default track.
constexpr int kFineStepFromReversal = 2;

// Empty when every field lies in its range (not-a-number fails), otherwise a
// sentence naming the first field that does not.
QString trackRuleProblem(const TrackRule &rule);

// The target as a probability: targetPercent / 100, except the default 66.7,
// which stands for 2/3.
double targetProbability(double targetPercent);

// p / (1 - p) for targetProbability(targetPercent): exactly 2 at 66.7 and 3 at
// 75, 3.854 at 79.4. Not a number outside 0 < p < 1.
double stepUpRatio(double targetPercent);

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

// True when the rule has a limit and nTrials has reached it.
bool trialLimitReached(const TrackRule &rule, int nTrials);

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
