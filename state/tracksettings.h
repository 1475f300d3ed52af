#pragma once

#include <QString>

// The lab's choice of track: a weighted up-down rule (Kaernbach) whose step up
// is p / (1 - p) times the step down, so that the track converges on p
// correct; two step sizes (before and from the second reversal) and an
// optional limit on the number of trials. The defaults are the program's
// one-down, two-up track with 2 and 1 dB steps and no limit.
struct TrackRule
{
    double targetPercent = 66.7; // 51..95; 66.7 is read as exactly 2/3
    double stepDownDb = 2.0;     // 0.1..10, until the second reversal
    double stepDownFineDb = 1.0; // 0.1..10, from the second reversal on
    int trialLimit = 0;          // 0: none; else 1..1000 trials end the run

    bool operator==(const TrackRule &o) const
    {
        return targetPercent == o.targetPercent && stepDownDb == o.stepDownDb &&
               stepDownFineDb == o.stepDownFineDb && trialLimit == o.trialLimit;
    }
    bool operator!=(const TrackRule &o) const { return !(*this == o); }
};

constexpr double kTargetPercentMin = 51.0;
constexpr double kTargetPercentMax = 95.0;
constexpr double kTargetPercentDefault = 66.7;
constexpr double kStepDbMin = 0.1;
constexpr double kStepDbMax = 10.0;
constexpr int kTrialLimitMax = 1000;

// Empty when every field lies in its range (not-a-number fails), otherwise a
// sentence naming the first field that does not.
QString trackRuleProblem(const TrackRule &rule);

// The target as a probability: targetPercent / 100, except the default 66.7,
// which stands for 2/3.
double targetProbability(double targetPercent);

// p / (1 - p) for targetProbability(targetPercent): exactly 2 at 66.7 and 3 at
// 75, 3.854 at 79.4. Not a number outside 0 < p < 1.
double stepUpRatio(double targetPercent);

// True when the rule has a limit and nTrials has reached it.
bool trialLimitReached(const TrackRule &rule, int nTrials);
