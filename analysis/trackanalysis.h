#pragma once

#include "data.h"
#include "psychometricfit.h"
#include "trackrule.h"

#include <QJsonObject>

// The description's `analysis` object for a finished (or stopped) run:
//   reversalMean         the mean of the reversals used (summarizeReversals),
//                        in the shown unit (% or Hz); null when none is used
//   reversalsUsed        how many it averages
//   reversalsCapped      of those, how many were at the value's cap
//   stoppedByTrialLimit  the rule's trial limit ended the run
//   fit                  {threshold, ciLow, ciHigh (shown unit), slopePerDb,
//                        lapse, logLikelihood, trials, method, resamples},
//                        or null, and then
//   fitProblem           why there is no fit
//   intervalBias         {answered2, correctDeviantIn2, correctDeviantIn3:
//                        proportions 0-1, null without trials;
//                        trialsDeviantIn2, trialsDeviantIn3: counts}
// Numbers have the six significant digits of the description's threshold.
// data gives records, reversals, nReversals, nReversalsToCalc, mainParameter
// and cf[0]; fit is fitPsychometric's result for data.records.
QJsonObject analysisObject(const Data &data, const TrackRule &rule, const PsychometricFit &fit);

// The factor from the adapted fraction to the shown unit: cf[0] (Hz) for a
// frequency difference, 100 (%) for a depth.
double shownUnitScale(const Data &data);
