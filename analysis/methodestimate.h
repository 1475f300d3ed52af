#pragma once

#include "data.h"
#include "psychometricfit.h"
#include "trackmethods.h"

#include <QJsonObject>
#include <QString>
#include <QtNumeric>

// A run's threshold by its own method: the weighted and the transformed
// up-down rules the mean of the last nReversalsToCalc reversals (no
// interval); constant stimuli the fit at the target with its 95 % interval;
// psi the posterior mean at the target with its 95 % credible interval, slope
// and lapse, the run's answers replayed through the method. In dB of the
// adapted fraction; not a number where the method has none.
struct MethodEstimate
{
    TrackMethod method = TrackMethod::WeightedUpDown;
    QString problem; // empty when the threshold may be shown
    double thresholdDb = qQNaN();
    double lowDb = qQNaN();
    double highDb = qQNaN();
    double slopePerDb = qQNaN();
    double lapse = qQNaN();
    bool ok() const { return problem.isEmpty(); }
};

// fit: the run's fit (fitPsychometric with fitOptionsForRun), used by
// constant stimuli.
MethodEstimate methodEstimate(const Data &run, const PsychometricFit &fit);

// The answers of records through psi, for a run of mainParameter at the
// rule's target with the layout's chance rate guess.
PsiEstimate psiEstimateOf(const QVector<Record> &records, int mainParameter, double targetPercent,
                          double guess);

// The description's `method` entry: {method, threshold, interval [low, high]
// (shown unit, null without), and for psi slope and lapse}; scale is
// shownUnitScale of the run.
QJsonObject methodEstimateObject(const MethodEstimate &e, double scale);

// The experimenter's line: "psi: threshold 8.1 % (95 % credible interval 6.2
// to 10.3 %), slope 0.41 per dB, lapse 1.2 %."
QString methodEstimateText(const MethodEstimate &e, double scale, const QString &unit);

// A finished run's results into data, by its method: estimateRunResults, and
// for constant stimuli the fit's threshold at the target (without a trusted
// fit, the lowest value whose share correct reaches the target, else the
// highest value), for psi the posterior mean. What the listener is shown and
// the results file holds.
void estimateMethodResults(Data &run);
