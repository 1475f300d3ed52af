#include "psychometricfit.h"

#include "staircase.h"
#include "trackrule.h"

#include <nlopt.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <utility>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// How far beyond the presented values the threshold may go, dB.
constexpr double kThresholdMarginDb = 20.0;
// The chi-square distribution's 95 % point for one degree of freedom.
constexpr double kChiSquare1At95 = 3.841459;

// Answers grouped by the value presented: a track visits few values, so the
// likelihood is a sum over some ten groups rather than over every trial.
struct Group
{
    double xDb = 0.0;
    int n = 0;
    int correct = 0;
};

struct Problem
{
    QVector<Group> groups;
    double lower[3] = {0, 0, 0}; // midpoint, slope, lapse
    double upper[3] = {0, 0, 0};
};

double dbOf(double fraction)
{
    return 20.0 * std::log10(fraction);
}

// 1 / (1 + exp(-z)) and its complement, without overflow.
void logisticPair(double z, double &f, double &fc)
{
    if (z >= 0) {
        const double e = std::exp(-z);
        f = 1.0 / (1.0 + e);
        fc = e / (1.0 + e);
    } else {
        const double e = std::exp(z);
        f = e / (1.0 + e);
        fc = 1.0 / (1.0 + e);
    }
}

// Negative log-likelihood of the groups under (midpoint, slope, lapse), with
// its gradient when grad is not null.
double negLogLikelihood(const QVector<Group> &groups, double guess, const double *p, double *grad)
{
    const double mid = p[0], slope = p[1], lapse = p[2];
    const double span = 1.0 - guess - lapse;
    double nll = 0.0;
    double g0 = 0.0, g1 = 0.0, g2 = 0.0;
    for (const Group &g : groups) {
        double f, fc;
        logisticPair(slope * (g.xDb - mid), f, fc);
        // Both probabilities from their own terms, so neither rounds to 0.
        const double pc = std::max(guess + span * f, 1e-300);
        const double pw = std::max(span * fc + lapse, 1e-300);
        const int wrong = g.n - g.correct;
        nll -= g.correct * std::log(pc) + wrong * std::log(pw);
        if (grad) {
            // d(-log L)/dP for this group, then the chain rule.
            const double dP = -(g.correct / pc - wrong / pw);
            const double dF = span * f * fc;
            g0 += dP * dF * -slope;
            g1 += dP * dF * (g.xDb - mid);
            g2 += dP * -f;
        }
    }
    if (grad) {
        grad[0] = g0;
        grad[1] = g1;
        grad[2] = g2;
    }
    return nll;
}

// The model in the parameters that are reported: q = (threshold T at the
// target pt, slope, lapse), midpoint = T - logit(f) / slope with
// f = (pt - g) / (1 - g - lapse). A lapse of 1 - pt or more never reaches
// the target, so the bounds keep it below. nll is the negative log of the
// likelihood times the slope's prior (when it has one), so that every fit,
// profile and resample below is penalised alike.
struct Model
{
    const Problem *problem = nullptr;
    double target = 2.0 / 3.0;
    double guess = kGuessRate;
    bool fixedThreshold = false; // profile: T held at thresholdDb
    double thresholdDb = 0.0;
    SlopePrior prior;

    Logistic logistic(double t, double slope, double lapse) const
    {
        const double f = (target - guess) / (1.0 - guess - lapse);
        return Logistic{t - std::log(f / (1.0 - f)) / slope, slope, lapse, guess};
    }
    double nll(const double *q, double *grad) const
    {
        const Logistic l = logistic(q[0], q[1], q[2]);
        const double p[3] = {l.midpointDb, l.slopePerDb, l.lapse};
        double g[3];
        double v = negLogLikelihood(problem->groups, guess, p, grad ? g : nullptr);
        double dPrior = 0.0;
        if (prior.sd > 0.0) {
            const double z = (std::log(q[1]) - std::log(prior.centrePerDb)) / prior.sd;
            v += 0.5 * z * z;
            dPrior = z / (prior.sd * q[1]);
        }
        if (grad) {
            const double span = 1.0 - guess - q[2];
            const double f = (target - guess) / span;
            const double logit = std::log(f / (1.0 - f));
            grad[0] = g[0];
            grad[1] = g[1] + g[0] * logit / (q[1] * q[1]) + dPrior;
            grad[2] = g[2] - g[0] / (q[1] * (1.0 - f) * span);
        }
        return v;
    }
};

double fullObjective(unsigned, const double *x, double *grad, void *data)
{
    return static_cast<const Model *>(data)->nll(x, grad);
}

double profileObjective(unsigned, const double *x, double *grad, void *data)
{
    const Model *m = static_cast<const Model *>(data);
    const double q[3] = {m->thresholdDb, x[0], x[1]};
    double g[3];
    const double v = m->nll(q, grad ? g : nullptr);
    if (grad) {
        grad[0] = g[1];
        grad[1] = g[2];
    }
    return v;
}

// Parameters (T, slope, lapse) with their negative log-likelihood.
struct Point
{
    double q[3] = {0, 0, 0};
    double nll = std::numeric_limits<double>::quiet_NaN();
};

// A local maximum-likelihood fit from start: all three parameters, or with
// model.fixedThreshold the slope and lapse at T = model.thresholdDb. Not a
// number in nll when NLopt reached no point.
Point localFit(const Model &model, const Point &start)
{
    const Problem &pr = *model.problem;
    const int first = model.fixedThreshold ? 1 : 0;
    const unsigned n = unsigned(3 - first);
    nlopt::opt opt(nlopt::LD_LBFGS, n);
    std::vector<double> lo(pr.lower + first, pr.lower + 3), hi(pr.upper + first, pr.upper + 3);
    hi.back() = std::min(hi.back(), maxLapseAt(model.target));
    opt.set_lower_bounds(lo);
    opt.set_upper_bounds(hi);
    opt.set_min_objective(model.fixedThreshold ? profileObjective : fullObjective,
                          const_cast<Model *>(&model));
    opt.set_ftol_rel(1e-10);
    opt.set_xtol_rel(1e-8);
    opt.set_maxeval(500);
    std::vector<double> x(start.q + first, start.q + 3);
    for (unsigned i = 0; i < n; ++i)
        x[i] = std::clamp(x[i], lo[i], hi[i]);
    Point p;
    try {
        opt.optimize(x, p.nll);

    } catch (const nlopt::roundoff_limited &) {
        // As good as rounding allows: keep the point reached.
        p.nll = kNaN;
    } catch (const std::exception &) {
        x.assign(n, kNaN);
    }
    p.q[0] = model.fixedThreshold ? model.thresholdDb : x[0];
    for (unsigned i = 0; i < n; ++i)
        p.q[first + i] = x[i];
    if (!std::isfinite(p.nll) && std::isfinite(p.q[0]) && std::isfinite(p.q[1]) &&
        std::isfinite(p.q[2]))
        p.nll = model.nll(p.q, nullptr);
    return p;
}

// The global fit. The likelihood of a short track has many maxima: a
// shallow function without lapses, and steep ones whose step lies between
// any two neighbouring values presented and whose lapses explain the errors
// above it. So local fits from starts at every slope of a grid: without
// start, each from the best point of a grid over every presented value and
// the midpoints between them and over lapses up to their bound; with start
// (a resample's fit, near the function that drew it), from start with each
// grid slope, and from start itself. The best of them.
Point fullFit(const Model &model, const Point *start = nullptr)
{
    const Problem &pr = *model.problem;
    const double lapseMax = std::min(pr.upper[2], maxLapseAt(model.target));
    const double slopes[] = {kMinSlopePerDb, 0.25, 0.5, 1.0, kMaxSlopePerDb};
    Point starts[std::size(slopes)];
    if (start) {
        for (size_t k = 0; k < std::size(slopes); ++k) {
            starts[k] = *start;
            starts[k].q[1] = slopes[k];
        }
    } else {
        QVector<double> levels;
        for (int i = 0; i < pr.groups.size(); ++i) {
            levels.append(pr.groups[i].xDb);
            if (i + 1 < pr.groups.size())
                levels.append(0.5 * (pr.groups[i].xDb + pr.groups[i + 1].xDb));
        }
        for (size_t k = 0; k < std::size(slopes); ++k) {
            for (const double t : levels) {
                for (const double lapse : {0.0, 0.5 * lapseMax, lapseMax}) {
                    Point p;
                    p.q[0] = t;
                    p.q[1] = slopes[k];
                    p.q[2] = lapse;
                    p.nll = model.nll(p.q, nullptr);
                    if (!(starts[k].nll <= p.nll))
                        starts[k] = p;
                }
            }
        }
    }
    Point best;
    const auto consider = [&](const Point &from) {
        const Point p = localFit(model, from);
        if (std::isfinite(p.nll) && !(best.nll <= p.nll))
            best = p;
    };
    for (const Point &s : starts)
        consider(s);
    if (start)
        consider(*start);
    return best;
}

// 2 (profile nll at T - best nll): the likelihood-ratio statistic of T.
double ratioAt(const Model &model, const Point &best, double t, Point &warm)
{
    Model m = model;
    m.fixedThreshold = true;
    m.thresholdDb = t;
    warm = localFit(m, warm);

    return std::max(0.0, 2.0 * (warm.nll - best.nll));
}

// The end of the likelihood-ratio interval on one side (direction -1 or +1):
// where the statistic reaches cut, or not a number when it stays below cut up
// to the bound of T.
double ratioLimit(const Model &model, const Point &best, double cut, int direction)
{
    const Problem &pr = *model.problem;
    const double bound = direction < 0 ? pr.lower[0] : pr.upper[0];
    Point warm = best;
    double inside = best.q[0], outside = kNaN;
    for (double step = 0.5;; step *= 2.0) {
        double t = best.q[0] + direction * step;
        const bool last = direction < 0 ? t <= bound : t >= bound;
        if (last)
            t = bound;
        if (ratioAt(model, best, t, warm) >= cut) {
            outside = t;
            break;
        }
        inside = t;
        if (last)
            return kNaN;
    }
    Point w = warm;
    for (int i = 0; i < 40 && std::abs(outside - inside) > 1e-3; ++i) {
        const double mid = 0.5 * (inside + outside);
        if (ratioAt(model, best, mid, w) >= cut)
            outside = mid;
        else
            inside = mid;
    }
    return 0.5 * (inside + outside);
}

// SplitMix64: a small generator whose stream is fixed by its seed on every
// platform, seeded per resample so that resamples can be drawn in any order.
struct SplitMix64
{
    quint64 state;
    quint64 next()
    {
        quint64 z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return (next() >> 11) * 0x1.0p-53; } // [0, 1)
};

// Percentile of sorted values by linear interpolation between order
// statistics (type 7); +inf stays +inf.
double quantile(const std::vector<double> &sorted, double q)
{
    if (sorted.empty())
        return kNaN;
    const double h = (sorted.size() - 1) * q;
    const size_t i = size_t(std::floor(h));
    if (i + 1 >= sorted.size())
        return sorted.back();
    const double a = sorted[i], b = sorted[i + 1];
    if (!std::isfinite(b))
        return h == double(i) ? a : b;
    return a + (h - i) * (b - a);
}

bool atLowerBound(double v, double lo, double hi)
{
    return v <= lo + 1e-4 * std::max(1.0, hi - lo);
}

bool atBound(double v, double lo, double hi)
{
    return atLowerBound(v, lo, hi) || v >= hi - 1e-4 * std::max(1.0, hi - lo);
}
} // namespace

double maxLapseAt(double targetProbability)
{
    return std::min(kMaxLapse, 1.0 - targetProbability - kTargetReachMargin);
}

double Logistic::pCorrect(double xDb) const
{
    double f, fc;
    logisticPair(slopePerDb * (xDb - midpointDb), f, fc);
    return guess + (1.0 - guess - lapse) * f;
}

double Logistic::xAt(double p) const
{
    const double f = (p - guess) / (1.0 - guess - lapse);
    if (!(f > 0.0 && f < 1.0) || !(slopePerDb > 0.0))
        return kNaN;
    return midpointDb + std::log(f / (1.0 - f)) / slopePerDb;
}

double PsychometricFit::threshold() const
{
    return std::pow(10.0, thresholdDb / 20.0);
}

double PsychometricFit::ciLow() const
{
    return std::pow(10.0, ciLowDb / 20.0);
}

double PsychometricFit::ciHigh() const
{
    return std::pow(10.0, ciHighDb / 20.0);
}

namespace {
QString methodText(const FitOptions &options, bool withInterval, bool slopeAtUpperBound)
{
    QString text = QStringLiteral("maximum-likelihood logistic in dB, guess %1, lapse 0-0.06")
                       .arg(options.guessRate, 0, 'g', 3);
    if (options.prior.sd > 0.0)
        text += QStringLiteral(", slope penalised by a log-normal prior (median %1 per dB, sd of "
                               "log %2)")
                    .arg(options.prior.centrePerDb, 0, 'g', 3)
                    .arg(options.prior.sd, 0, 'g', 3);
    if (slopeAtUpperBound)
        text += QStringLiteral("; slope at its upper bound (%1 per dB): a step within the values "
                               "presented")
                    .arg(kMaxSlopePerDb, 0, 'g', 3);
    if (!withInterval)
        return text;
    text += options.interval == FitInterval::Percentile
                ? QStringLiteral("; percentile interval")
                : QStringLiteral("; likelihood-ratio interval calibrated at the fitted and the "
                                 "shallowest likely slope");
    text += options.design.valid
                ? QStringLiteral(" by parametric bootstrap of the track")
                : QStringLiteral(" by parametric bootstrap at the values presented");
    return text;
}
} // namespace

namespace {
// Groups and bounds for records, or the reason they cannot be fitted.
QString prepare(const QVector<Record> &records, Problem &problem)
{
    if (records.size() < kMinFitTrials)
        return QStringLiteral("Too few trials for a fit (%1; at least %2 are needed).")
            .arg(records.size())
            .arg(kMinFitTrials);
    QVector<std::pair<double, bool>> answers;
    answers.reserve(records.size());
    int correct = 0;
    for (const Record &r : records) {
        if (!(r.parameterValue > 0.0) || !std::isfinite(r.parameterValue))
            return QStringLiteral("A trial's value is not positive, so it has no level in dB.");
        answers.append({dbOf(r.parameterValue), r.correctness});
        correct += r.correctness ? 1 : 0;
    }
    if (correct == records.size())
        return QStringLiteral("Every answer was correct: there is no function to fit.");
    if (correct == 0)
        return QStringLiteral("No answer was correct: there is no function to fit.");
    std::sort(answers.begin(), answers.end());
    // A value the track reaches again by other steps differs in its last
    // bits: values within 1e-6 dB are one level.
    for (const auto &a : answers) {
        if (problem.groups.isEmpty() || a.first - problem.groups.last().xDb > 1e-6)
            problem.groups.append(Group{a.first, 0, 0});
        ++problem.groups.last().n;
        problem.groups.last().correct += a.second ? 1 : 0;
    }
    if (problem.groups.size() < 2)
        return QStringLiteral("Every trial was at one value: the slope cannot be fitted.");
    problem.lower[0] = problem.groups.first().xDb - kThresholdMarginDb;
    problem.upper[0] = problem.groups.last().xDb + kThresholdMarginDb;
    problem.lower[1] = kMinSlopePerDb;
    problem.upper[1] = kMaxSlopePerDb;
    problem.lower[2] = 0.0;
    problem.upper[2] = kMaxLapse;
    return QString();
}

// The checks on a fit; empty when it can be trusted. dataSlope is the slope
// the likelihood alone prefers: answers that want the flattest function do
// not define one, even where the prior holds the fit's slope off the bound.
QString judge(const Problem &problem, const PsychometricFit &fit, double dataSlope)
{
    const Logistic &l = fit.function;
    if (!std::isfinite(fit.logLikelihood) || !std::isfinite(l.midpointDb) ||
        !std::isfinite(l.slopePerDb) || !std::isfinite(l.lapse) || !std::isfinite(dataSlope))
        return QStringLiteral("The fit did not converge.");
    if (atLowerBound(std::min(l.slopePerDb, dataSlope), problem.lower[1], problem.upper[1]))
        return QStringLiteral("The fitted slope is at its bound (%1 per dB): the answers do not "
                              "define the function.")
            .arg(problem.lower[1], 0, 'g', 3);
    // The threshold is the fitted parameter that carries the bound.
    if (atBound(fit.thresholdDb, problem.lower[0], problem.upper[0]))
        return QStringLiteral("The fitted threshold lies 20 dB or more outside the values "
                              "presented.");
    if (!std::isfinite(fit.thresholdDb))
        return QStringLiteral("The fitted function does not reach the target of %1 % correct.")
            .arg(fit.targetProbability * 100, 0, 'g', 3);
    return QString();
}
} // namespace

namespace {
// Fits records; with model and best filled for the interval.
PsychometricFit fitOnce(const QVector<Record> &records, const FitOptions &options, Problem &problem,
                        Model &model, Point &best)
{
    PsychometricFit fit;
    fit.targetProbability = targetProbability(options.targetPercent);
    fit.fitProblem = prepare(records, problem);
    if (!fit.ok())
        return fit;
    const double guess = options.guessRate;
    if (!(guess > 0.0 && guess < 1.0)) {
        fit.fitProblem = QStringLiteral("The guess rate must lie between 0 and 1.");
        return fit;
    }
    if (!(fit.targetProbability > guess && fit.targetProbability < 1.0)) {
        fit.fitProblem = QStringLiteral("The target must lie between %1 and 100 % correct.")
                             .arg(guess * 100, 0, 'g', 3);
        return fit;
    }
    const SlopePrior &prior = options.prior;
    fit.trials = records.size();
    model.problem = &problem;
    model.target = fit.targetProbability;
    model.prior = prior;
    model.guess = guess;
    best = fullFit(model);
    fit.function = model.logistic(best.q[0], best.q[1], best.q[2]);
    // The data's own log-likelihood, without the prior's penalty.
    const double at[3] = {fit.function.midpointDb, fit.function.slopePerDb, fit.function.lapse};
    fit.logLikelihood = -negLogLikelihood(problem.groups, guess, at, nullptr);
    fit.thresholdDb = best.q[0];
    double dataSlope = best.q[1];
    if (prior.sd > 0.0) {
        Model plain = model;
        plain.prior.sd = 0.0;
        dataSlope = fullFit(plain).q[1];
    }
    fit.fitProblem = judge(problem, fit, dataSlope);
    fit.slopeAtUpperBound =
        fit.ok() && atBound(fit.function.slopePerDb, problem.lower[1], problem.upper[1]);
    return fit;
}

// Runs design's track with l as the listener, answers drawn from rng.
QVector<Record> rerunTrack(const TrackDesign &design, const Logistic &l, SplitMix64 &rng)
{
    Data d;
    d.mainParameter = design.mainParameter;
    d.nReversals = design.nReversals;
    d.reversalValues = QVector<double>(std::max(design.nReversals, 0), 0.0);
    d.md[1] = design.mainParameter == 1 ? design.startValue : 0.0;
    d.fd[1] = design.mainParameter == 0 ? design.startValue : 0.0;
    d.cf[1] = (1 - d.fd[1]) * d.cf[0];
    // A listener that never finishes is stopped where no run would go on.
    const int limit = design.rule.trialLimit > 0 ? design.rule.trialLimit : 5000;
    while (d.nTrials < limit) {
        const double v = design.mainParameter == 0 ? d.fd[1] : d.md[1];
        const bool correct = v > 0 && rng.uniform() < l.pCorrect(dbOf(v));
        d.records.append(scoreAnswer(d.mainParameter, d.md[1], d.fd[1], 2, correct ? 2 : 3, 0.0));
        ++d.nTrials;
        advanceTrack(d);
        if (trackFinished(d, design.rule))
            break;
        moveDeviant(d, design.rule);
    }
    return d.records;
}

} // namespace

PsychometricFit fitPsychometricOnce(const QVector<Record> &records, double targetPercent,
                                    double guessRate)
{
    Problem problem;
    Model model;
    Point best;
    FitOptions options;
    options.targetPercent = targetPercent;
    options.guessRate = guessRate;
    PsychometricFit fit = fitOnce(records, options, problem, model, best);
    fit.method = methodText(options, false, fit.slopeAtUpperBound);
    return fit;
}

namespace {
// Draws resamples of the run from the function l and refits them: by
// running the track again when the design is given, otherwise at the values
// presented. Resample r has its own generator, seeded from the run's seed and
// r, so that resamples can be drawn in any order.
struct Resampler
{
    const FitOptions *options = nullptr;
    const Problem *observed = nullptr; // the data's groups and bounds
    const Model *model = nullptr;      // of the data
    int made = 0;                      // resamples drawn so far

    // The resample's data in problem; false when it cannot be fitted.
    bool draw(const Logistic &l, int r, Problem &problem) const
    {
        const quint64 key = (quint64(options->seed) << 32) ^ (quint64(r) * 0xD1B54A32D192ED03ull);
        if (options->design.valid) {
            SplitMix64 rng{key};
            problem = Problem();
            return prepare(rerunTrack(options->design, l, rng), problem).isEmpty();
        }
        problem = *observed;
        SplitMix64 rng{key};
        for (Group &g : problem.groups) {
            const double p = l.pCorrect(g.xDb);
            int k = 0;
            for (int t = 0; t < g.n; ++t)
                k += rng.uniform() < p ? 1 : 0;
            g.correct = k;
        }
        return true;
    }

    // Per resample drawn from the function at from, refitted: the
    // likelihood-ratio statistic at from's threshold (or, for a percentile
    // interval, the resample's threshold), sorted. A resample that cannot be
    // fitted counts as far out (+inf).
    std::vector<double> values(const Point &from, int count, FitInterval interval, int first = 0)
    {
        const Logistic l = model->logistic(from.q[0], from.q[1], from.q[2]);
        std::vector<double> out;
        out.reserve(size_t(count));
        Problem resample;
        Model m = *model;
        m.problem = &resample;
        for (int r = first; r < first + count; ++r, ++made) {
            double v = std::numeric_limits<double>::infinity();
            const Point b = draw(l, r, resample) ? fullFit(m, &from) : Point();
            if (std::isfinite(b.nll) && interval == FitInterval::Percentile) {
                v = b.q[0];
            } else if (std::isfinite(b.nll)) {
                Point warm = b;
                v = ratioAt(m, b, from.q[0], warm);
                // The unconstrained fit can only be better than the profile.
                if (std::isfinite(warm.nll) && warm.nll < b.nll)
                    v = 0.0;
            }
            out.push_back(v);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The best fit with the slope held at slope (threshold and lapse free; NLopt
// leaves a parameter whose bounds are equal where it is).
Point slopeHeld(const Model &model, const Point &from, double slope)
{
    Problem held = *model.problem;
    held.lower[1] = held.upper[1] = slope;
    Model m = model;
    m.problem = &held;
    Point start = from;
    start.q[1] = slope;
    return localFit(m, start);
}

// The shallowest slope the data allow: where the profile likelihood-ratio
// statistic of the slope reaches the chi-square 95 % point below the fitted
// slope, or the slope's lower bound.
double shallowestSlope(const Model &model, const Point &best)
{
    const double lower = model.problem->lower[1];
    Point warm = best;
    const auto outside = [&](double slope) {
        warm = slopeHeld(model, warm, slope);
        return !std::isfinite(warm.nll) || 2.0 * (warm.nll - best.nll) >= kChiSquare1At95;
    };
    if (!outside(lower))
        return lower;
    double in = std::log(best.q[1]), out = std::log(lower);
    warm = best;
    for (int i = 0; i < 30 && in - out > 1e-3; ++i) {
        const double mid = 0.5 * (in + out);
        (outside(std::exp(mid)) ? out : in) = mid;
    }
    return std::exp(in);
}
} // namespace

// Long but in one order: the fit, the resamples, then the interval from them,
// each step reading what the last one left.
PsychometricFit fitPsychometric(const QVector<Record> &records, const FitOptions &options)
{
    Problem problem;
    Model model;
    Point best;
    PsychometricFit fit = fitOnce(records, options, problem, model, best);
    fit.method = methodText(options, options.resamples > 0, fit.slopeAtUpperBound);
    if (!fit.ok() || options.resamples <= 0)
        return fit;

    Resampler resampler;
    resampler.options = &options;
    resampler.observed = &problem;
    resampler.model = &model;
    const std::vector<double> values = resampler.values(best, options.resamples, options.interval);
    if (options.interval == FitInterval::Percentile) {
        fit.ciLowDb = quantile(values, 0.025);
        fit.ciHighDb = quantile(values, 0.975);
    } else {
        // The fitted function is often steeper than the listener's (a short
        // track often looks like a step), and resamples of it understate
        // the statistic. So the cut is also taken from resamples of the
        // shallowest function the data allow, and never below the
        // statistic's asymptotic 95 % point.
        double cut = std::max(quantile(values, 0.95), kChiSquare1At95);
        if (std::isfinite(cut)) {
            const Point shallow = slopeHeld(model, best, shallowestSlope(model, best));
            if (std::isfinite(shallow.nll) && shallow.q[1] < best.q[1] * 0.999)
                cut = std::max(cut, quantile(resampler.values(shallow, options.resamples,
                                                              options.interval, options.resamples),
                                             0.95));
        }
        fit.ratioCut = cut;
        if (std::isfinite(cut)) {
            fit.ciLowDb = ratioLimit(model, best, cut, -1);
            fit.ciHighDb = ratioLimit(model, best, cut, +1);
        } else {
            fit.ciLowDb = fit.ciHighDb = kNaN;
        }
    }
    fit.resamples = options.resamples;
    fit.resamplesDrawn = resampler.made;
    if (!std::isfinite(fit.ciLowDb) || !std::isfinite(fit.ciHighDb))
        fit.fitProblem = QStringLiteral("The confidence interval is not bounded within the values "
                                        "presented.");
    return fit;
}

IntervalBias intervalBias(const QVector<Record> &records, const QVector<int> &positions)
{
    IntervalBias b;
    b.positions = positions;
    QVector<int> answeredAt(positions.size(), 0), correctAt(positions.size(), 0);
    b.deviantIn = QVector<int>(positions.size(), 0);
    for (const Record &r : records) {
        const int chosen = positions.indexOf(r.response);
        const int deviant = positions.indexOf(r.stimPosition);
        if (chosen >= 0)
            ++answeredAt[chosen];
        if (deviant >= 0) {
            ++b.deviantIn[deviant];
            correctAt[deviant] += r.correctness ? 1 : 0;
        }
    }
    for (int i = 0; i < positions.size(); ++i) {
        b.answered.append(records.isEmpty() ? kNaN : double(answeredAt[i]) / records.size());
        b.correctWhere.append(b.deviantIn[i] > 0 ? double(correctAt[i]) / b.deviantIn[i] : kNaN);
    }
    int answered2 = 0, correct2 = 0, correct3 = 0;
    for (const Record &r : records) {
        ++b.trials;
        answered2 += r.response == 2 ? 1 : 0;
        if (r.stimPosition == 2) {
            ++b.deviantIn2;
            correct2 += r.correctness ? 1 : 0;
        } else if (r.stimPosition == 3) {
            ++b.deviantIn3;
            correct3 += r.correctness ? 1 : 0;
        }
    }
    b.answered2 = b.trials > 0 ? double(answered2) / b.trials : kNaN;
    b.correctDeviantIn2 = b.deviantIn2 > 0 ? double(correct2) / b.deviantIn2 : kNaN;
    b.correctDeviantIn3 = b.deviantIn3 > 0 ? double(correct3) / b.deviantIn3 : kNaN;
    return b;
}
