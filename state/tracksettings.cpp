/*
 * Checks a track rule against its ranges and derives from it the numbers a run needs: the target
 * as a probability, the ratio of step up to step down, and the trial at which to stop. The
 * functions keep no state and change nothing in the rule. trialLimitOf settles what the limit
 * means for each method, and trialLimitReached builds on it.
 */
#include "tracksettings.h"

#include <cmath>
#include <limits>

// Two positions give 500 + 10 = 510, so 51; three give 343.33, rounded up to 344, so 34.4. Taking
// off 1e-9 keeps a tiny floating-point excess from lifting a whole number to the next tenth.
double minTargetPercent(const IntervalLayout &layout)
{
    // In tenths, so that the two-answer limit stays exactly 51.
    return std::ceil(1000.0 * chanceRate(layout) + 10.0 - 1e-9) / 10.0;
}

// The fields are judged whatever the method, except constantValues, which matters to constant
// stimuli alone.
QString trackRuleProblem(const TrackRule &rule, const IntervalLayout &layout)
{
    const auto inRange = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
    const double minTarget = minTargetPercent(layout);
    if (!inRange(rule.targetPercent, minTarget, kTargetPercentMax))
        return QStringLiteral("The target must lie between %1 and 95 % correct.")
            .arg(minTarget, 0, 'g', 3);
    if (!inRange(rule.stepDownDb, kStepDbMin, kStepDbMax) ||
        !inRange(rule.stepDownFineDb, kStepDbMin, kStepDbMax))
        return QStringLiteral("Each step must lie between 0.1 and 10 dB.");
    if (rule.trialLimit < 0 || rule.trialLimit > kTrialLimitMax)
        return QStringLiteral("The trial limit must lie between 0 (none) and 1000.");
    if (rule.correctInRow < kCorrectInRowMin || rule.correctInRow > kCorrectInRowMax)
        return QStringLiteral("Correct in a row to step down must be a whole number from 1 to 4.");
    if (rule.presentations < kPresentationsMin || rule.presentations > kPresentationsMax)
        return QStringLiteral("Presentations of each must be a whole number from 1 to 100.");
    if (rule.method == TrackMethod::ConstantStimuli) {
        if (rule.constantValues.isEmpty())
            return QStringLiteral("Values must list at least one value.");
        // The negated comparison catches NaN, 0 and negatives; isfinite adds infinity.
        for (double v : rule.constantValues)
            if (!(v > 0) || !std::isfinite(v))
                return QStringLiteral("Values must each be a number above 0.");
    }
    return QString();
}

QStringList trackMethodNames()
{
    return {QStringLiteral("weighted up-down"), QStringLiteral("transformed up-down"),
            QStringLiteral("constant stimuli"), QStringLiteral("psi")};
}

int trialLimitOf(const TrackRule &rule)
{
    // Constant stimuli ignore trialLimit: the default 5 values x 20 presentations make 100 trials.
    switch (rule.method) {
    case TrackMethod::ConstantStimuli:
        return int(rule.constantValues.size()) * rule.presentations;
    case TrackMethod::Psi:
        return rule.trialLimit > 0 ? rule.trialLimit : kPsiTrialsDefault;
    case TrackMethod::WeightedUpDown:
    case TrackMethod::TransformedUpDown:
        break;
    }
    return rule.trialLimit;
}

double targetProbability(double targetPercent)
{
    // 66.7 is how the panel shows 2/3; the one-down, two-up track aims there.
    if (targetPercent == kTargetPercentDefault)
        return 2.0 / 3.0;
    return targetPercent / 100.0;
}

double stepUpRatio(double targetPercent)
{
    // Dividing 66.7 by 33.3 would give 2.003, not the 2 that goes with 2/3.
    if (targetPercent == kTargetPercentDefault)
        return 2.0;
    // In percent, so that round targets give round ratios (75 / 25 = 3).
    if (!(targetPercent > 0.0 && targetPercent < 100.0))
        return std::numeric_limits<double>::quiet_NaN();
    return targetPercent / (100.0 - targetPercent);
}

bool trialLimitReached(const TrackRule &rule, int nTrials)
{
    // A limit of 0 means none; without the first test it would count as reached from the start.
    const int limit = trialLimitOf(rule);
    return limit > 0 && nTrials >= limit;
}

bool endsAtReversals(const TrackRule &rule)
{
    return rule.method == TrackMethod::WeightedUpDown ||
           rule.method == TrackMethod::TransformedUpDown;
}
