/*
 * Turns one scored answer into the next deviant and sums up the run's reversals. The direction and
 * the reversal count come from data, set before by advanceTrack; the rule adds the size of the
 * step and the trial limit. Steps are in dB and act as factors on a fraction, which is lowered to
 * the cap of the run's mainParameter.
 */
#include "trackrule.h"

#include "staircase.h"

#include <algorithm>
#include <cmath>
#include <limits>

double stepDownDb(const TrackRule &rule, int reversalCount)
{
    return reversalCount < kFineStepFromReversal ? rule.stepDownDb : rule.stepDownFineDb;
}

double trackStepDb(const TrackRule &rule, bool correct, int reversalCount)
{
    const double down = stepDownDb(rule, reversalCount);
    return correct ? -down : stepUpRatio(rule.targetPercent) * down;
}

double valueCap(int mainParameter)
{
    if (mainParameter == 0)
        return kFdCap;
    if (mainParameter == 1)
        return kMdCap;
    return std::numeric_limits<double>::infinity();
}

bool atCap(int mainParameter, double value)
{
    return value >= valueCap(mainParameter);
}

bool trackFinished(const Data &data, const TrackRule &rule)
{
    return (endsAtReversals(rule) && data.reversalCount >= data.nReversals) ||
           trialLimitReached(rule, data.records.size());
}

bool stoppedByTrialLimit(const Data &data, const TrackRule &rule)
{
    return endsAtReversals(rule) && data.reversalCount < data.nReversals &&
           trialLimitReached(rule, data.records.size());
}

namespace {
// value moved by stepDb decibels, then lowered to cap if above it; the same
// arithmetic as nextValue, so integer steps give the same bits.
double movedValue(double value, double stepDb, double cap)
{
    const double moved = value * std::pow(10.0, stepDb / 20.0);
    return moved > cap ? cap : moved;
}
} // namespace

bool moveDeviant(Data &data, const TrackRule &rule)
{
    // advanceTrack must have run for this answer, as a reversal it counts already selects the step
    // size here. A value of 0.5 after a correct answer at 2 dB becomes 0.5 x 0.794 = 0.397.
    const double stepDb = trackStepDb(rule, data.stepDirection < 0, data.reversalCount);
    if (data.mainParameter == 1) {
        data.md[1] = movedValue(data.md[1], stepDb, kMdCap);
        return true;
    }
    if (data.mainParameter == 0) {
        data.fd[1] = movedValue(data.fd[1], stepDb, kFdCap);
        data.cf[1] = (1 - data.fd[1]) * data.cf[0];
        return true;
    }
    return false;
}

ReversalSummary summarizeReversals(const QVector<double> &reversalValues, int reversalCount,
                                   int nToCalc, int mainParameter)
{
    ReversalSummary s;
    // Slots of the vector beyond reversalCount are not read. With 8 reversals and nToCalc 6, end
    // is 8 and n is 6, so entries 2 to 7 are averaged.
    const int end = std::min(std::max(reversalCount, 0), reversalValues.size());
    const int n = std::min(std::max(nToCalc, 0), end);
    if (n == 0)
        return s;
    double sum = 0.0;
    for (int k = end - n; k < end; ++k) {
        sum += reversalValues[k];
        if (atCap(mainParameter, reversalValues[k]))
            ++s.capped;
    }
    s.used = n;
    s.mean = sum / n;
    return s;
}
