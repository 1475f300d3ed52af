/*
 * Gathers a run's reversal mean, its fit and its answer shares into one JSON object. Values in the
 * adapted fraction are multiplied by shownUnitScale() first, then rounded by asShown(), which also
 * turns missing numbers into null. The fit arrives ready made, while the reversal summary and the
 * bias are computed here from the run's data.
 */
#include "trackanalysis.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace {
// Six significant digits; null for a value that is not a number.
QJsonValue asShown(double v)
{
    if (!std::isfinite(v))
        return QJsonValue(QJsonValue::Null);
    // Rounds by way of text but stores a number: 0.123456789 becomes 0.123457.
    return QString::number(v, 'g', 6).toDouble();
}
} // namespace

// A fraction of 0.05 is shown as 5 for a depth, or as 50 when cf[0] is 1000. With an empty cf,
// value(0) gives 0 instead of reading out of range.
double shownUnitScale(const Data &data)
{
    return data.mainParameter == 0 ? data.cf.value(0) : 100.0;
}

QJsonObject analysisObject(const Data &data, const TrackRule &rule, const PsychometricFit &fit)
{
    const double scale = shownUnitScale(data);
    const ReversalSummary reversals = summarizeReversals(data.reversalValues, data.reversalCount,
                                                         data.nReversalsToCalc, data.mainParameter);
    QJsonObject a;
    a["reversalMean"] =
        reversals.used > 0 ? asShown(reversals.mean * scale) : QJsonValue(QJsonValue::Null);
    a["reversalsUsed"] = reversals.used;
    a["reversalsCapped"] = reversals.capped;
    a["stoppedByTrialLimit"] = stoppedByTrialLimit(data, rule);
    if (fit.ok()) {
        // Only the threshold and its interval are scaled; the slope is per dB, which a change of
        // unit leaves as it is.
        a["fit"] = QJsonObject{
            {"threshold", asShown(fit.threshold() * scale)},
            {"ciLow",
             fit.resamples > 0 ? asShown(fit.ciLow() * scale) : QJsonValue(QJsonValue::Null)},
            {"ciHigh",
             fit.resamples > 0 ? asShown(fit.ciHigh() * scale) : QJsonValue(QJsonValue::Null)},
            {"slopePerDb", asShown(fit.function.slopePerDb)},
            {"lapse", asShown(fit.function.lapse)},
            {"logLikelihood", asShown(fit.logLikelihood)},
            {"trials", fit.trials},
            {"method", fit.method},
            {"resamples", fit.resamples},
        };
    } else {
        a["fit"] = QJsonValue(QJsonValue::Null);
        a["fitProblem"] = fit.fitProblem;
    }
    // Uses the default positions 2 and 3 whatever the layout, so these five keys are present for
    // every run.
    const IntervalBias bias = intervalBias(data.records);
    a["intervalBias"] = QJsonObject{
        {"answered2", asShown(bias.answered2)},
        {"correctDeviantIn2", asShown(bias.correctDeviantIn2)},
        {"correctDeviantIn3", asShown(bias.correctDeviantIn3)},
        {"trialsDeviantIn2", bias.deviantIn2},
        {"trialsDeviantIn3", bias.deviantIn3},
    };
    // Other layouts: every answerable position's shares too.
    if (data.intervals != IntervalLayout()) {
        const IntervalBias all = intervalBias(data.records, data.intervals.positions);
        QJsonArray byPosition;
        for (int i = 0; i < all.positions.size(); ++i)
            byPosition.append(QJsonObject{{"position", all.positions[i]},
                                          {"answered", asShown(all.answered[i])},
                                          {"correct", asShown(all.correctWhere[i])},
                                          {"trials", all.deviantIn[i]}});
        // toObject() returns a copy, so the extended object has to be stored back under its key.
        QJsonObject b = a["intervalBias"].toObject();
        b["byPosition"] = byPosition;
        a["intervalBias"] = b;
    }
    return a;
}
