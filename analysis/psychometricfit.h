#pragma once

#include "data.h"
#include "trackrule.h"

#include <QString>
#include <QVector>

// The psychometric function of a run, fitted to all of its trials: a logistic
// in x = 20 log10(value) dB (value the adapted fraction of a Record),
//   P(x) = g + (1 - g - lapse) / (1 + exp(-slopePerDb * (x - midpointDb)))
// with the guess rate g of the trials' layout (0.5 for two places of the
// deviant), the lapse rate free in [0, maxLapseAt(target)], midpoint and
// slope free, fitted by maximum likelihood
// (NLopt) with the slope penalised by a weak prior (SlopePrior). The
// threshold is the x at which P reaches the track's target, and its 95 %
// confidence interval comes from a parametric bootstrap: answers drawn anew
// from the fitted function and from the shallowest one the data allow (by
// running the track again when its design is given), refitted; see
// FitInterval.
//
// Plain functions of their arguments without shared state: they can run on a
// worker thread (QtConcurrent::run(fitPsychometric, records, options)).

constexpr double kGuessRate = 0.5;
constexpr double kMaxLapse = 0.06;
// The slope's range: from a function whose 60-90 % span is 28 dB (2 ln 4 /
// slope) to one of 1.4 dB, about a step within the track's 1-dB steps. A fit
// at the lower bound is not trusted; one at the upper bound is (the answers
// change like a step between two values presented, which places the
// threshold), and slopeAtUpperBound says so.
constexpr double kMinSlopePerDb = 0.1;
constexpr double kMaxSlopePerDb = 2.0;
constexpr int kMinFitTrials = 20;
constexpr int kDefaultResamples = 1000;

// How the bootstrap makes the interval. Likelihood ratio (the default): the
// threshold values whose profile likelihood-ratio statistic stays below its
// 95 % point, taken over resamples drawn from the fitted function and over
// as many from the shallowest function the data allow (the slope's own
// likelihood-ratio limit), the larger of the two and never below the
// chi-square point of 3.84; each resample's statistic is taken at the
// threshold that drew it. A short track often looks steeper than the
// listener is, and resamples of the fitted function alone understate the
// statistic. Percentile: the 2.5 % and 97.5 % points of the resamples'
// thresholds, which the simulation shows too narrow for the forty or so
// trials of a track (bench/track_sim).
enum class FitInterval { LikelihoodRatio, Percentile };

// The track that presented the records, for a bootstrap that runs it again
// with the fitted function as the listener: the values a track presents
// depend on the answers, which a bootstrap at the values presented ignores.
// Not valid: the values presented are kept.
struct TrackDesign
{
    bool valid = false;
    int mainParameter = 1;   // 0 frequency difference, 1 modulation depth (caps)
    double startValue = 0.5; // the first trial's value, a fraction
    int nReversals = 14;
    TrackRule rule;
};

// The slope's penalty: log(slope) normal around the geometric middle of the
// slope's range, 0.447 per dB (a 60-90 % span of 6.2 dB), with a standard
// deviation of 1 (a factor of e), so that the range's ends keep a third of
// the middle's weight. The fit maximises the likelihood times this prior (a
// maximum a posteriori fit). Some forty trials of a track barely tell the
// slope, and their plain maximum-likelihood slope is often far too steep (a
// step in 18-44 % of the runs, bench/track_sim); the threshold at a target
// near the guess rate moves with the slope. 0 in sd: no penalty.
struct SlopePrior
{
    double centrePerDb = 0.4472135954999579; // sqrt(kMinSlopePerDb * kMaxSlopePerDb)
    double sd = 1.0;                         // of log(slope)
};

struct FitOptions
{
    double targetPercent = 66.7;   // of the track; 66.7 is 2/3 (targetProbability)
    double guessRate = kGuessRate; // chanceRate of the run's interval layout, 0 < g < 1
    SlopePrior prior;
    int resamples = kDefaultResamples; // bootstrap fits; 0: no interval
    quint32 seed = 0;                  // of the bootstrap's own random source
    FitInterval interval = FitInterval::LikelihoodRatio;
    TrackDesign design;
};

// One logistic with its parameters, x in dB.
struct Logistic
{
    double midpointDb = 0.0;
    double slopePerDb = 1.0;
    double lapse = 0.0;
    double guess = kGuessRate; // the chance of a correct answer by guessing
    double pCorrect(double xDb) const;
    // x at which pCorrect is p; not a number when p is not between the guess
    // rate and 1 - lapse.
    double xAt(double p) const;
};

struct PsychometricFit
{
    // Empty when the numbers below can be trusted; otherwise why not, and the
    // numbers are not to be shown.
    QString fitProblem;
    Logistic function;
    double thresholdDb = 0.0; // at the target
    double ciLowDb = 0.0;     // ends of the 95 % interval
    double ciHighDb = 0.0;
    double logLikelihood = 0.0;     // natural log, at the fit
    int trials = 0;                 // answers fitted
    int resamples = 0;              // bootstrap resamples of each function drawn from
    int resamplesDrawn = 0;         // of all of them: one or two functions' worth
    double ratioCut = 0.0;          // likelihood-ratio interval: the statistic's 95 % point
    bool slopeAtUpperBound = false; // trusted, but the slope is only its bound
    QString method;                 // how fit and interval were made, in words
    double targetProbability = 2.0 / 3.0;
    // The same in the adapted value's fraction (10^(dB / 20)); times 100 for a
    // depth in %, times cf[0] for a frequency difference in Hz.
    double threshold() const;
    double ciLow() const;
    double ciHigh() const;
    bool ok() const { return fitProblem.isEmpty(); }
};

// Maximum-likelihood fit alone (no interval): resamples is ignored. Trials
// whose value is not positive and finite make it a fitProblem.
PsychometricFit fitPsychometricOnce(const QVector<Record> &records, double targetPercent,
                                    double guessRate = kGuessRate);

// The largest lapse rate the fit allows at a target (a probability): kMaxLapse,
// or less where the function must still reach the target by
// kTargetReachMargin. A lapse bound nearer 1 - target leaves a ridge in the
// likelihood (the threshold runs off as the function's top nears the target)
// along which the optimiser stops early.
constexpr double kTargetReachMargin = 0.02;
double maxLapseAt(double targetProbability);

// The fit with its bootstrap interval; the same records, target, resamples and
// seed give the same numbers. About 0.2 s for 100 trials and 1000 resamples
// on one core (bench/psychometric_fit).
PsychometricFit fitPsychometric(const QVector<Record> &records, const FitOptions &options);

// Proportions of a run's answers by the deviant's interval (2 or 3): how
// often "2" was answered, and the share correct with the deviant in 2 and in
// 3. The same for every answerable position of the layout: how often it was
// answered, and the share correct with the deviant there, in positions'
// order. A share without trials is not a number.
struct IntervalBias
{
    int trials = 0;
    int deviantIn2 = 0;
    int deviantIn3 = 0;
    double answered2 = 0.0;
    double correctDeviantIn2 = 0.0;
    double correctDeviantIn3 = 0.0;
    QVector<int> positions;
    QVector<int> deviantIn;       // trials with the deviant at each position
    QVector<double> answered;     // share of the trials answered there
    QVector<double> correctWhere; // share correct with the deviant there
};
IntervalBias intervalBias(const QVector<Record> &records,
                          const QVector<int> &positions = QVector<int>{2, 3});
