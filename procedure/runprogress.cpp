/*
 * Builds the lines of text the experimenter reads during and after a run, and finds the answers at
 * which a track reversed. Progress and result lines pass their value through shownValueText, so
 * units and decimals agree between them, and both result lines end in the same reaction time part.
 */
#include "runprogress.h"

#include <algorithm>
#include <cmath>

QString shownValueText(double value, int mainParameter)
{
    // Small frequency differences need a second decimal to be told apart.
    if (!std::isfinite(value))
        return QStringLiteral("–");
    return mainParameter == 1 ? QString::number(value, 'f', 1) + " %"
                              : QString::number(value, 'f', 2) + " Hz";
}

QString trialProgressText(int trial, int reversals, int nReversals, double deviant,
                          int mainParameter)
{
    return QString("Trial %1 · reversals %2 of %3 · deviant %4")
        .arg(trial)
        .arg(reversals)
        .arg(nReversals)
        .arg(shownValueText(deviant, mainParameter));
}

namespace {
// " · mean reaction time 642 ms (median 630 ms)"
QString reactionTimesText(double meanMs, double medianMs)
{
    // A mean that is not finite shows as 0, since converting NaN to an integer is undefined; such
    // a median is left out instead.
    const double mean = std::isfinite(meanMs) ? std::round(meanMs) : 0.0;
    QString text = QString(" · mean reaction time %1 ms").arg(qint64(mean));
    if (std::isfinite(medianMs))
        text += QString(" (median %1 ms)").arg(qint64(std::round(medianMs)));
    return text;
}
} // namespace

QString runResultText(double threshold, int reversalsAveraged, double meanReactionTimeMs,
                      int mainParameter, double medianReactionTimeMs)
{
    return QString("Threshold %1 (mean of the last %2 reversals)")
               .arg(shownValueText(threshold, mainParameter))
               .arg(reversalsAveraged) +
           reactionTimesText(meanReactionTimeMs, medianReactionTimeMs);
}

QString methodProgressText(int trial, int trials, double deviant, int mainParameter)
{
    return QString("Trial %1 of %2 · deviant %3")
        .arg(trial)
        .arg(trials)
        .arg(shownValueText(deviant, mainParameter));
}

QString methodResultText(const QString &method, double threshold, double meanReactionTimeMs,
                         int mainParameter, double medianReactionTimeMs)
{
    // One arg call fills both places, so a %1 inside the method's name is not taken for a marker.
    return QString("Threshold %1 (%2)").arg(shownValueText(threshold, mainParameter), method) +
           reactionTimesText(meanReactionTimeMs, medianReactionTimeMs);
}

int reversalsAveraged(int nReversals, int nToCalc)
{
    // 8 to average of 14 gives 8, 20 of 14 gives 14.
    return std::max(0, std::min(nToCalc, nReversals));
}

QVector<int> reversalTrials(const QVector<Record> &records)
{
    QVector<int> trials;
    // Starts at the second answer, as the first has none before it: right, right, wrong, right
    // gives 2 and 3.
    for (int i = 1; i < records.size(); ++i)
        if (records[i].correctness != records[i - 1].correctness)
            trials.append(i);
    return trials;
}
