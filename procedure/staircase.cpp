/*
 * Holds the arithmetic of the weighted up-down track, from scoring an answer to the run's
 * threshold. scoreAnswer makes a record, and once that is appended advanceTrack compares the last
 * two answers and books the direction and any reversal in the run's data. The step helpers turn a
 * size in dB into the next value, and estimateRunResults averages at the end.
 */
#include "staircase.h"

#include "trackrule.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

// Index 1 must exist in each vector. The parameter not under test goes to 0; with a 1000 Hz
// standard, fd 0.05 puts the deviant at 950 Hz.
void resetDeviantStart(int mainParameter, QVector<double> &md, QVector<double> &fd,
                       QVector<double> &cf)
{
    if (mainParameter == 0) {
        md[1] = 0.0;
        fd[1] = 0.05;
        cf[1] = cf[0] * (1 - fd[1]);
    } else if (mainParameter == 1) {
        md[1] = 0.5;
        fd[1] = 0.0;
        cf[1] = cf[0];
    }
}

double dbFactor(int stepDb)
{
    // 6 gives about 1.995 and -6 about 0.501; dividing by 20.0 keeps the fraction that integer
    // division would drop.
    return std::pow(10.0, stepDb / 20.0);
}

int stepSizeDb(const QVector<int> &stepSizes, int reversalCount)
{
    if (stepSizes.isEmpty())
        return 0;
    // Runs longer than the table keep its last (finest) step.
    return stepSizes[std::clamp(reversalCount, 0, stepSizes.size() - 1)];
}

double nextValue(double value, int stepDb, double cap)
{
    // 0.9 moved by 2 dB would be about 1.133 and stops at a cap of 1. A value of 0 stays 0,
    // because the step multiplies.
    const double moved = value * dbFactor(stepDb);
    return moved > cap ? cap : moved;
}

Record scoreAnswer(int mainParameter, double md1, double fd1, int stimPosition, int response,
                   double reactionTimeMs)
{
    Record r;
    if (mainParameter == 0)
        r.parameterValue = fd1;
    else if (mainParameter == 1)
        r.parameterValue = md1;
    r.stimPosition = stimPosition;
    r.response = response;
    r.correctness = stimPosition == response;
    r.reactionTime = reactionTimeMs;
    return r;
}

StepDecision reversalStep(const QVector<Record> &records, int stepUp, int stepDown)
{
    StepDecision d;
    d.stepDirection = stepDown;
    if (records.isEmpty())
        return d;
    const bool correct = records.last().correctness;
    d.stepDirection = correct ? stepDown : stepUp;
    // The first answer has nothing to differ from, so it is never a reversal.
    d.reversal = records.size() >= 2 && records[records.size() - 2].correctness != correct;
    return d;
}

// Call once per appended record: a second call on the same last two answers would count their
// reversal again.
bool advanceTrack(Data &data)
{
    if (data.records.isEmpty()) {
        qWarning() << "advanceTrack: no answer to score";
        return data.reversalCount >= data.nReversals;
    }
    if (data.nTrials != data.records.size())
        qWarning() << "advanceTrack: nTrials" << data.nTrials << "but" << data.records.size()
                   << "records; the last record is taken as the answer just scored";

    const StepDecision d = reversalStep(data.records, data.stepUp, data.stepDown);
    data.stepDirection = d.stepDirection;
    if (d.reversal) {
        if (data.reversalCount < 0)
            data.reversalCount = 0;
        if (data.reversalValues.size() <= data.reversalCount)
            data.reversalValues.resize(std::max(data.nReversals, data.reversalCount + 1));
        data.reversalValues[data.reversalCount] = data.records.last().parameterValue;
        ++data.reversalCount;
    }
    return data.reversalCount >= data.nReversals;
}

double thresholdEstimate(const QVector<double> &reversalValues, int nReversals, int nToCalc)
{
    const int n = std::min(nToCalc, nReversals);
    if (n <= 0)
        return 0.0;
    // With 14 reversals and 8 to average, entries 6 to 13 are taken; the sum is divided by the
    // entries found, so a shorter vector still gives a mean.
    const int first = nReversals - n;
    const int end = std::min(nReversals, reversalValues.size());
    double sum = 0.0;
    int count = 0;
    for (int k = first; k < end; ++k) {
        sum += reversalValues[k];
        ++count;
    }
    return count > 0 ? sum / count : 0.0;
}

double meanReactionTime(const QVector<Record> &records)
{
    if (records.isEmpty())
        return 0.0;
    double sum = 0.0;
    for (const Record &r : records)
        sum += r.reactionTime;
    return sum / records.size();
}

void estimateRunResults(Data &data)
{
    // thresholdEstimate counts back from the planned nReversals, so in a run stopped early it
    // would average the padding zeros as well.
    if (data.reversalCount >= data.nReversals || data.records.isEmpty()) {
        data.threshold =
            thresholdEstimate(data.reversalValues, data.nReversals, data.nReversalsToCalc);
    } else {
        // Stopped by the trial limit: the reversals it has; without any, the
        // value the track had reached, so that no threshold reads 0.
        const ReversalSummary s = summarizeReversals(data.reversalValues, data.reversalCount,
                                                     data.nReversalsToCalc, data.mainParameter);
        data.threshold = s.used > 0 ? s.mean : data.records.last().parameterValue;
    }
    data.reactionTime = meanReactionTime(data.records);
}
