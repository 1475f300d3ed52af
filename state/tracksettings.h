#pragma once

#include "intervallayout.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The lab's choice of track: a weighted up-down rule (Kaernbach) whose step up
// is p / (1 - p) times the step down, so that the track converges on p
// correct; two step sizes (before and from the second reversal) and an
// optional limit on the number of trials. The defaults are the program's
// one-down, two-up track with 2 and 1 dB steps and no limit.
//
// Beside it the other methods a lab may choose: the transformed up-down rule
// (correctInRow correct answers in a row for a step down, one wrong for a step
// up, the same size), constant stimuli (every one of constantValues, in the
// panel's unit, presented `presentations` times in a shuffled order) and the
// Bayesian psi method (each trial's value chosen from the posterior; it ends
// at the trial limit, psiTrialsDefault when none is set).
enum class TrackMethod { WeightedUpDown, TransformedUpDown, ConstantStimuli, Psi };

struct TrackRule
{
    double targetPercent = 66.7; // 51..95; 66.7 is read as exactly 2/3
    double stepDownDb = 2.0;     // 0.1..10, until the second reversal
    double stepDownFineDb = 1.0; // 0.1..10, from the second reversal on
    int trialLimit = 0;          // 0: none; else 1..1000 trials end the run
    TrackMethod method = TrackMethod::WeightedUpDown;
    int correctInRow = 2; // 1..4, transformed up-down
    // Constant stimuli: values in the panel's unit (% depth or Hz difference),
    // each above 0, and how often each is presented (1..100).
    QVector<double> constantValues{2, 4, 8, 16, 32};
    int presentations = 20;

    bool operator==(const TrackRule &o) const
    {
        return targetPercent == o.targetPercent && stepDownDb == o.stepDownDb &&
               stepDownFineDb == o.stepDownFineDb && trialLimit == o.trialLimit &&
               method == o.method && correctInRow == o.correctInRow &&
               constantValues == o.constantValues && presentations == o.presentations;
    }
    bool operator!=(const TrackRule &o) const { return !(*this == o); }
};

constexpr double kTargetPercentMax = 95.0;
constexpr double kTargetPercentDefault = 66.7;
constexpr double kStepDbMin = 0.1;
constexpr double kStepDbMax = 10.0;
constexpr int kTrialLimitMax = 1000;
constexpr int kCorrectInRowMin = 1;
constexpr int kCorrectInRowMax = 4;
constexpr int kPresentationsMin = 1;
constexpr int kPresentationsMax = 100;
constexpr int kPsiTrialsDefault = 60;

// The names of the methods as the "Method" list shows them and files hold
// them, in the order of TrackMethod.
QStringList trackMethodNames();

// The lowest target a layout allows: chance (1 / its positions) + 1 %, up to
// the next tenth of a percent: 51 with two answers, 34.4 with three.
double minTargetPercent(const IntervalLayout &layout);

// Empty when every field lies in its range (not-a-number fails), otherwise a
// sentence naming the first field that does not. The target's range is
// minTargetPercent(layout) to kTargetPercentMax.
QString trackRuleProblem(const TrackRule &rule, const IntervalLayout &layout = IntervalLayout());

// The target as a probability: targetPercent / 100, except the default 66.7,
// which stands for 2/3.
double targetProbability(double targetPercent);

// p / (1 - p) for targetProbability(targetPercent): exactly 2 at 66.7 and 3 at
// 75, 3.854 at 79.4. Not a number outside 0 < p < 1.
double stepUpRatio(double targetPercent);

// The trials after which the run ends whatever else happens: the limit set,
// psi's default limit when none is, every presentation of constant stimuli;
// 0 when only the reversals end it.
int trialLimitOf(const TrackRule &rule);

// The up-down rules end at "Number of reversals"; constant stimuli and psi
// only at their trials.
bool endsAtReversals(const TrackRule &rule);

// True when the rule has a limit and nTrials has reached it.
bool trialLimitReached(const TrackRule &rule, int nTrials);
