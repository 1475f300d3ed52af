/*
 * Chooses the value of each trial by one of three rules: steps after a count of correct answers, a
 * shuffled list of fixed values, or the candidate that best narrows a posterior. Each object is
 * driven by the same loop: read the value, present it, pass the answer back, which moves the
 * object on. The up-down rule works in fractions, the posterior in dB, 20 log10 of the fraction. A
 * table of probabilities built with the posterior's grid turns each choice into sums over stored
 * numbers.
 */
#include "trackmethods.h"

#include "trackrule.h"

#include <algorithm>
#include <cmath>

TransformedUpDown::TransformedUpDown(const TrackRule &rule, double startValue, double cap,
                                     int nReversals)
    : m_rule(rule)
    , m_value(std::min(startValue, cap))
    , m_cap(cap)
    , m_nReversals(nReversals)
{}

void TransformedUpDown::answer(bool correct)
{
    ++m_trials;
    int direction = 0;
    if (!correct) {
        direction = +1;
        m_inRow = 0;
    } else if (++m_inRow >= m_rule.correctInRow) {
        direction = -1;
        m_inRow = 0;
    }
    if (direction == 0)
        return;
    // The value is stored before the step below moves it, so a reversal keeps the value that was
    // answered. The first step has no predecessor and cannot reverse.
    if (m_lastDirection != 0 && direction != m_lastDirection)
        m_reversals.append(m_value);
    m_lastDirection = direction;
    // The reversal just stored is already counted, so the step that makes the second reversal is
    // itself the first fine one.
    const double stepDb = direction * stepDownDb(m_rule, m_reversals.size());
    m_value = std::min(m_value * std::pow(10.0, stepDb / 20.0), m_cap);
}

bool TransformedUpDown::finished() const
{
    return m_reversals.size() >= m_nReversals || trialLimitReached(m_rule, m_trials);
}

ConstantStimuli::ConstantStimuli(const QVector<double> &values, int presentations,
                                 QRandomGenerator &rng)
{
    for (double v : values)
        for (int k = 0; k < presentations; ++k)
            m_order.append(v);
    // Each position from the end swaps with one at or before it, one draw each, so a replay needs
    // rng in the state it had at the first construction. Lists of 0 or 1 values draw nothing.
    for (int i = m_order.size() - 1; i > 0; --i)
        std::swap(m_order[i], m_order[int(rng.bounded(quint32(i + 1)))]);
}

QVector<double> constantValuesAsFractions(const QVector<double> &panelValues, int mainParameter,
                                          double cf0)
{
    QVector<double> out;
    for (double v : panelValues)
        out.append(mainParameter == 0 ? v / cf0 : v / 100.0);
    return out;
}

PsiGrid psiGridFor(int mainParameter, double targetProbability)
{
    PsiGrid g;
    // The top is rounded down to a multiple of stepDb, so that no candidate exceeds the cap:
    // 0.9999 is about -0.0009 dB and gives -0.5, a cap of 1 gives 0.
    g.hiDb =
        std::floor(20.0 * std::log10(valueCap(mainParameter == 0 ? 0 : 1)) / g.stepDb) * g.stepDb;
    g.loDb = mainParameter == 0 ? -60.0 : -40.0;
    // As the fit: a lapse nearer 1 - target leaves the target out of reach.
    g.maxLapse = std::max(0.0, std::min(kPsiLapseMax, 1.0 - targetProbability - 0.02));
    return g;
}

namespace {
double logisticOf(double z)
{
    return z >= 0 ? 1.0 / (1.0 + std::exp(-z)) : std::exp(z) / (1.0 + std::exp(z));
}

double xLogX(double v)
{
    return v > 0 ? v * std::log(v) : 0.0;
}
} // namespace

PsiMethod::PsiMethod(const PsiGrid &grid, double targetProbability, double guessRate)
    : m_grid(grid)
    , m_target(targetProbability)
    , m_guess(guessRate)
{
    // Both ends are grid points: -40 to 0 in steps of 0.5 gives 80 + 1 = 81. Rounding keeps a
    // quotient such as 79.9999 from losing the last one.
    const int nT = std::max(1, int(std::lround((grid.hiDb - grid.loDb) / grid.stepDb)) + 1);
    for (int t = 0; t < nT; ++t)
        m_thresholds.append(grid.loDb + t * grid.stepDb);
    const int nS = std::max(1, grid.slopes);
    for (int s = 0; s < nS; ++s)
        m_slopes.append(nS == 1 ? std::sqrt(grid.slopeMin * grid.slopeMax)
                                : grid.slopeMin * std::pow(grid.slopeMax / grid.slopeMin,
                                                           double(s) / (nS - 1)));
    const int nL = std::max(1, grid.lapses);
    for (int l = 0; l < nL; ++l)
        m_lapses.append(nL == 1 ? 0.0 : grid.maxLapse * l / (nL - 1));

    // Log-normal in slope around the range's geometric middle.
    const double centre = std::sqrt(grid.slopeMin * grid.slopeMax);
    m_posterior.resize(nT * nS * nL);
    double sum = 0.0;
    for (int t = 0; t < nT; ++t)
        for (int s = 0; s < nS; ++s)
            for (int l = 0; l < nL; ++l) {
                const double z = grid.slopePriorSd > 0 && !grid.slopePriorLinear
                                     ? std::log(m_slopes[s] / centre) / grid.slopePriorSd
                                     : 0.0;
                double w = std::exp(-0.5 * z * z);
                if (grid.slopePriorLinear)
                    w *= m_slopes[s];
                if (grid.lapsePriorScale > 0)
                    w *= std::exp(-m_lapses[l] / grid.lapsePriorScale);
                sum += m_posterior[index(t, s, l)] = w;
            }
    for (double &p : m_posterior)
        p /= sum;

    // Filled once, since no answer changes it: 81 thresholds, 20 slopes and 4 lapses take 81 x 81
    // x 80 = 524880 entries, one block of grid points per candidate.
    m_likelihood.resize(nT * m_posterior.size());
    for (int c = 0; c < nT; ++c)
        for (int t = 0; t < nT; ++t)
            for (int s = 0; s < nS; ++s)
                for (int l = 0; l < nL; ++l)
                    m_likelihood[c * m_posterior.size() + index(t, s, l)] =
                        pCorrect(m_thresholds[c], t, s, l);
    m_nextDb = chooseDb();
}

double PsiMethod::pCorrect(double xDb, int t, int s, int l) const
{
    const double lapse = m_lapses[l], slope = m_slopes[s];
    // f is the height of the logistic at which P equals the target, and mid is placed so that the
    // curve reaches it at the threshold. With guess 0.5, target 0.75 and lapse 0.06, f = 0.25 /
    // 0.44 = 0.568, and slope 0.5 puts mid 0.55 dB below the threshold. The target must lie
    // between the guess rate and 1 - lapse, or the logarithm has no finite value.
    const double f = (m_target - m_guess) / (1.0 - m_guess - lapse);
    const double mid = m_thresholds[t] - std::log(f / (1.0 - f)) / slope;
    return m_guess + (1.0 - m_guess - lapse) * logisticOf(slope * (xDb - mid));
}

double PsiMethod::value() const
{
    return std::pow(10.0, m_nextDb / 20.0);
}

void PsiMethod::answer(double valueDb, bool correct)
{
    update(valueDb, correct);
    m_nextDb = chooseDb();
}

void PsiMethod::update(double valueDb, bool correct)
{
    ++m_trials;
    double sum = 0.0;
    for (int t = 0; t < m_thresholds.size(); ++t)
        for (int s = 0; s < m_slopes.size(); ++s)
            for (int l = 0; l < m_lapses.size(); ++l) {
                // Computed afresh, not read from m_likelihood, because a replayed value need not
                // be a grid point.
                const double pc = pCorrect(valueDb, t, s, l);
                double &p = m_posterior[index(t, s, l)];
                p *= correct ? pc : 1.0 - pc;
                sum += p;
            }
    if (sum > 0)
        for (double &p : m_posterior)
            p /= sum;
}

double PsiMethod::chooseDb() const
{
    // E[H] = sum over the two answers of -sum a log(a / P) = P log P - sum a
    // log a, a the joint of answer and (threshold, slope), the lapse summed
    // out; the entropies' common terms cancel in the comparison.
    const int nTS = m_thresholds.size() * m_slopes.size(), nL = m_lapses.size();
    QVector<double> marginal(nTS, 0.0);
    for (int ts = 0; ts < nTS; ++ts)
        for (int l = 0; l < nL; ++l)
            marginal[ts] += m_posterior[ts * nL + l];
    double bestH = 0.0;
    int best = -1;
    for (int c = 0; c < m_thresholds.size(); ++c) {
        const double *lik = m_likelihood.constData() + c * m_posterior.size();
        const double *post = m_posterior.constData();
        double pc = 0.0, sumAlogA = 0.0, sumBlogB = 0.0;
        for (int ts = 0; ts < nTS; ++ts) {
            // The lapse is summed out before the logarithm, so a candidate gains nothing for
            // telling only about the lapse.
            double a = 0.0;
            for (int l = 0; l < nL; ++l)
                a += post[ts * nL + l] * lik[ts * nL + l];
            const double b = marginal[ts] - a;
            pc += a;
            sumAlogA += xLogX(a);
            sumBlogB += xLogX(std::max(b, 0.0));
        }
        const double h = xLogX(pc) - sumAlogA + xLogX(1.0 - pc) - sumBlogB;
        // The margin makes differences of rounding size count as ties, and a tie keeps the lower
        // value, found first.
        if (best < 0 || h < bestH - 1e-12) {
            bestH = h;
            best = c;
        }
    }
    return m_thresholds[std::max(best, 0)];
}

PsiEstimate PsiMethod::estimate() const
{
    PsiEstimate e;
    const int nT = m_thresholds.size(), nS = m_slopes.size(), nL = m_lapses.size();
    QVector<double> byThreshold(nT, 0.0);
    for (int t = 0; t < nT; ++t)
        for (int s = 0; s < nS; ++s)
            for (int l = 0; l < nL; ++l) {
                const double p = m_posterior[index(t, s, l)];
                byThreshold[t] += p;
                e.meanOfDb += p * m_thresholds[t];
                e.slopePerDb += p * m_slopes[s];
                e.lapse += p * m_lapses[l];
            }
    // The credible interval's ends from the threshold's cumulative
    // distribution, each grid point's mass spread over its cell.
    const auto quantileDb = [&](double q) {
        double below = 0.0;
        for (int t = 0; t < nT; ++t) {
            // With 0.4 of the mass below a point at -20 dB that holds 0.2, q = 0.45 lies a quarter
            // into its cell: -20 + (0.25 - 0.5) x 0.5 = -20.125 dB.
            if (below + byThreshold[t] >= q) {
                const double within = byThreshold[t] > 0 ? (q - below) / byThreshold[t] : 0.5;
                return m_thresholds[t] + (within - 0.5) * m_grid.stepDb;
            }
            below += byThreshold[t];
        }
        return m_thresholds.last();
    };
    e.equalTailedLowDb = quantileDb(0.025);
    e.equalTailedHighDb = quantileDb(0.975);
    e.medianDb = quantileDb(0.5);
    // The value's mean, each cell's mass spread evenly in dB over the cell.
    const double k = std::log(10.0) / 20.0, half = 0.5 * m_grid.stepDb;
    // Mean of the value over a cell relative to the value at its middle, about 1.00014 for 0.5 dB,
    // as the exponential curves upward.
    const double cellMean = std::sinh(k * half) / (k * half);
    double meanValue = 0.0;
    for (int t = 0; t < nT; ++t)
        meanValue += byThreshold[t] * std::exp(k * m_thresholds[t]) * cellMean;
    e.thresholdDb = std::log(meanValue) / k;
    // The shortest interval of the value: an equal-tailed one would add the
    // long low tail of shallow slopes and cover the listener too often.
    double narrowest = INFINITY;
    // Tries 501 lower tails from 0 to 5 %, i = 250 being the equal-tailed one, and compares widths
    // as fractions, not in dB.
    for (int i = 0; i <= 500; ++i) {
        const double a = 0.05 * i / 500;
        const double lo = quantileDb(a), hi = quantileDb(a + 0.95);
        if (std::exp(k * hi) - std::exp(k * lo) < narrowest) {
            narrowest = std::exp(k * hi) - std::exp(k * lo);
            e.lowDb = lo;
            e.highDb = hi;
        }
    }
    return e;
}
