#pragma once

#include "tracksettings.h"

#include <QRandomGenerator>
#include <QString>
#include <QVector>

// The methods beside the weighted up-down track (tracksettings.h), each a
// plain object that names the value of the next trial, takes the answer to
// it and says when the run is over. Values are fractions of the adapted
// parameter, as in Data (md[1], or fd[1] relative to cf[0]). A run that is
// resumed replays its records through answer() in order; constant stimuli
// also needs the run's seed again for its order.

// The transformed up-down rule: correctInRow correct answers in a row give one
// step down, one wrong answer one step up of the same size (stepDownDb of the
// rule: before and from the second reversal). A reversal is a step against
// the direction of the step before it; its value is that of the trial whose
// answer made the step. The run ends at nReversals reversals or at the rule's
// trial limit.
class TransformedUpDown
{
public:
    TransformedUpDown(const TrackRule &rule, double startValue, double cap, int nReversals);

    double value() const { return m_value; }
    void answer(bool correct);
    bool finished() const;
    int trials() const { return m_trials; }
    int reversalCount() const { return m_reversals.size(); }
    const QVector<double> &reversalValues() const { return m_reversals; }

private:
    TrackRule m_rule;
    double m_value;
    double m_cap;
    int m_nReversals;
    int m_trials = 0;
    int m_inRow = 0;
    int m_lastDirection = 0; // -1 down, +1 up, 0 before the first step
    QVector<double> m_reversals;
};

// The method of constant stimuli: every value `presentations` times, in an
// order shuffled by rng (Fisher-Yates, drawn once at construction, so the run's
// seed gives the order again).
class ConstantStimuli
{
public:
    ConstantStimuli(const QVector<double> &values, int presentations, QRandomGenerator &rng);

    double value() const { return finished() ? m_order.last() : m_order[m_trials]; }
    void answer(bool) { ++m_trials; }
    bool finished() const { return m_trials >= m_order.size(); }
    int trials() const { return m_trials; }
    const QVector<double> &order() const { return m_order; }

private:
    QVector<double> m_order;
    int m_trials = 0;
};

// Constant stimuli's values in the adapted fraction from the panel's unit:
// % depth / 100 (mainParameter 1), Hz difference / cf0 (0).
QVector<double> constantValuesAsFractions(const QVector<double> &panelValues, int mainParameter,
                                          double cf0);

// psi's grid: the threshold (at the target) from loDb to hiDb in stepDb, the
// slope from kPsiSlopeMin to kPsiSlopeMax per dB in slopes steps of equal
// ratio, the lapse from 0 to maxLapse in lapses steps. The candidate values
// of a trial are the threshold's grid points.
constexpr double kPsiSlopeMin = 0.1;
constexpr double kPsiSlopeMax = 2.0;
constexpr double kPsiLapseMax = 0.06;
// The fit's width. A narrower prior (0.5) halves the bias at 0.4 per dB but
// doubles it for a 14-dB function and lets its coverage fall below 0.9
// (docs/methods.md, bench/track_sim --psi-prior-sd).
constexpr double kPsiSlopePriorSd = 1.0;
struct PsiGrid
{
    double loDb = -40.0;
    double hiDb = 0.0;
    double stepDb = 0.5;
    int slopes = 20;
    double slopeMin = kPsiSlopeMin;
    double slopeMax = kPsiSlopeMax;
    // sd of log(slope) around the range's geometric middle; 0: flat
    double slopePriorSd = kPsiSlopePriorSd;
    // weights of log(slope) proportional to the slope (flat in the slope itself)
    bool slopePriorLinear = false;
    int lapses = 4;
    double maxLapse = kPsiLapseMax;
    // the lapse's prior exp(-lapse / scale); 0: flat
    double lapsePriorScale = 0.0;
};

// The grid for a run: thresholds over the values the panel allows for
// mainParameter (depth 1 % to 100 %, a frequency difference 0.1 % of the
// carrier to its cap), the lapse up to 0.06 but leaving the target reachable
// by 2 %.
PsiGrid psiGridFor(int mainParameter, double targetProbability);

struct PsiEstimate
{
    // The posterior mean of the threshold's value (the depth or frequency
    // difference, 10^(x / 20)), in dB: the program's thresholds are means of
    // values, as the reversal mean is. Its mean in dB lies lower by about
    // 0.06 dB times the posterior's variance in dB^2, dragged down by the
    // shallow slopes a short run cannot rule out (docs/methods.md).
    double thresholdDb = 0.0;
    // The shortest interval of the value holding 95 % of the posterior.
    double lowDb = 0.0;
    double highDb = 0.0;
    double meanOfDb = 0.0;         // the posterior mean in dB
    double equalTailedLowDb = 0.0; // the 2.5 and 97.5 % points
    double equalTailedHighDb = 0.0;
    double medianDb = 0.0;
    double slopePerDb = 0.0; // posterior means
    double lapse = 0.0;
};

// The psi method (Kontsevich and Tyler): a posterior over threshold, slope and
// lapse of the logistic in dB, P = g + (1 - g - lapse) F(slope (x - mid)),
// with the threshold reaching the target; the prior is flat in threshold (in
// dB) and lapse and log-normal in slope (median 0.447 per dB, sd of log
// grid.slopePriorSd). Each trial presents the candidate whose answer leaves
// the least expected entropy of the posterior over threshold and slope.
class PsiMethod
{
public:
    PsiMethod(const PsiGrid &grid, double targetProbability, double guessRate);

    // The next trial's value (a fraction), 10^(x / 20) of the chosen
    // candidate; the choice is made at construction and after each answer.
    double value() const;
    double valueDb() const { return m_nextDb; }
    // The answer at valueDb (any value, for a resumed run's records), then
    // the next choice.
    void answer(double valueDb, bool correct);
    // The posterior's update alone, without choosing (to replay a run).
    void update(double valueDb, bool correct);
    int trials() const { return m_trials; }
    PsiEstimate estimate() const;
    // The candidate that minimises the expected entropy (done after answer).
    double chooseDb() const;

private:
    double pCorrect(double xDb, int t, int s, int l) const;
    int index(int t, int s, int l) const { return (t * m_slopes.size() + s) * m_lapses.size() + l; }

    PsiGrid m_grid;
    double m_target;
    double m_guess;
    QVector<double> m_thresholds, m_slopes, m_lapses;
    QVector<double> m_posterior;  // normalised, index()
    QVector<double> m_likelihood; // per candidate, per grid point: P(correct)
    double m_nextDb = 0.0;
    int m_trials = 0;
};
