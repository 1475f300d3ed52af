// Validation of the track's rule and of the fitted threshold: runs the
// program's own track (advanceTrack, moveDeviant with a TrackRule,
// summarizeReversals) and fit (fitPsychometric) against simulated two-interval
// listeners whose psychometric function is known, and reports how far the
// reversal mean and the fitted threshold lie from the listener's true target
// point, and how often the 95 % interval holds it.
//
// Listeners: a logistic in dB (guess 0.5) or, with --weibull, a Weibull in
// the linear value, P = 0.5 + (0.5 - lapse) (1 - exp(-(v / alpha)^beta)),
// which the fitted logistic only approximates. Modulation-depth runs from the
// default start (50 %), 14 reversals, 8 averaged, default steps.
//
// Usage: track_sim [runs per case, default 1000] [resamples, default 1000]
//                  [--weibull] [--percentile] [--fixed-design] [--reversals N]
//                  [--prior-sd SD] [--slope S] [--target T] [--lapse L]
//                  [--threads N] [--method M [...]] [--bounds]
// --percentile and --fixed-design switch the interval to the percentile
// bootstrap and the resamples to the values presented (FitInterval,
// TrackDesign), --prior-sd the slope prior's width (0: none, the plain
// maximum-likelihood fit; SlopePrior), to compare them with the shipped
// method; --slope runs only
// the listeners of that slope (or beta), --target and --lapse those cases.
// Output, one line per case:
//   target= lapse= slope= bias_reversal_db= sd_reversal_db= bias_fit_db=
//   sd_fit_db= ci95_coverage= trials_mean=
// then fit_ok= (runs whose fit could be trusted; bias, sd and ci95_coverage of
// the fit are over those) and ci95_coverage_all= (over all runs, a run without
// a trusted fit counted as not covering). Lines starting with '#' describe the
// set-up, the bias over every fit that places a threshold (an unbounded
// interval included), why the other fits were not trusted and on which side
// the true point lies when the interval misses it.
//
// With --method, the methods side by side instead: logistic listeners of the
// three slopes and lapses 0 and 0.02, each method's own estimate
// (methodEstimate: the reversal mean of the weighted and the transformed
// up-down rule, --in-row correct for a step down, 2 by default, whose true
// point is where P^n = 1/2; constant stimuli's fit over 2, 4, 8, 16, 32 % x 20
// with its interval, the values kept, or with --constant-span over five
// values spanning each listener's function as a lab would choose them after
// a pilot, and --prior-sd for its fit's slope prior; psi's posterior mean and
// credible interval), one line a case:
//   method= slope= lapse= trials= runs= bias_db= sd_db= coverage=
// (trials the mean count for the up-down rules, coverage nan without an
// interval). psi is reported after 15, 19, 20, 30, 40 and 60 trials, each
// with the percentiles of its errors, the posterior's mean slope and lapse,
// how far above the true point the values presented lay, and what the
// posterior mean in dB, the median and the equal-tailed interval would have
// given. --slope and --lapse pick cases; psi's grid can be changed for a
// comparison: --psi-prior-sd SD (of the log slope, 0 flat), --psi-slope-linear
// (flat in the slope), --psi-lapse-prior SCALE (exp(-lapse / SCALE)),
// --psi-slopes N, --psi-slope-range LO HI, --psi-lapses N, --psi-max-lapse L,
// --psi-range LO HI (threshold grid, dB), --psi-step DB.
//
// With --bounds: the Cramer-Rao bound of the threshold's SD at the target
// after 20, 30, 40 and 60 trials for the same listeners, one line a case.

#include "methodestimate.h"
#include "psychometricfit.h"
#include "staircase.h"
#include "trackmethods.h"
#include "trackrule.h"

#include <QMap>
#include <QStringList>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {
struct Listener
{
    bool weibull = false;
    double midpointDb = -22.0; // logistic: midpoint of F; Weibull: alpha in dB
    double slope = 0.4;        // logistic: per dB; Weibull: beta
    double lapse = 0.0;
    double pCorrect(double value) const
    {
        if (!(value > 0))
            return 0.5;
        if (weibull) {
            const double alpha = std::pow(10.0, midpointDb / 20.0);
            return 0.5 + (0.5 - lapse) * (1.0 - std::exp(-std::pow(value / alpha, slope)));
        }
        const Logistic l{midpointDb, slope, lapse};
        return l.pCorrect(20.0 * std::log10(value));
    }
    // Where pCorrect reaches p, dB.
    double targetDb(double p) const
    {
        if (weibull) {
            const double f = (p - 0.5) / (0.5 - lapse);
            return midpointDb + 20.0 / slope * std::log10(-std::log(1.0 - f));
        }
        return Logistic{midpointDb, slope, lapse}.xAt(p);
    }
};

struct RunResult
{
    double reversalDb = NAN;
    double fitDb = NAN, lowDb = NAN, highDb = NAN;
    double placedDb = NAN; // the fit's threshold, trusted or with an unbounded interval
    bool fitOk = false;
    bool slopeAtUpperBound = false;
    QString problem;
    int trials = 0;
};

struct SimOptions
{
    int resamples = kDefaultResamples;
    int reversals = 14;
    bool percentile = false;
    bool fixedDesign = false;
    SlopePrior prior;
};

RunResult simulateRun(const Listener &listener, const TrackRule &rule, const SimOptions &options,
                      quint32 seed)
{
    Data d;
    d.mainParameter = 1;
    d.nReversals = options.reversals;
    d.reversalValues = QVector<double>(d.nReversals, 0.0);
    resetDeviantStart(d.mainParameter, d.md, d.fd, d.cf);
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    while (d.nTrials < 5000) {
        d.stimPosition = uniform(rng) < 0.5 ? 2 : 3;
        const bool correct = uniform(rng) < listener.pCorrect(d.md[1]);
        const int response = correct ? d.stimPosition : 5 - d.stimPosition;
        d.records.append(scoreAnswer(1, d.md[1], d.fd[1], d.stimPosition, response, 0.0));
        ++d.nTrials;
        advanceTrack(d);
        if (trackFinished(d, rule))
            break;
        moveDeviant(d, rule);
    }
    RunResult r;
    r.trials = d.nTrials;
    const ReversalSummary s =
        summarizeReversals(d.reversalValues, d.reversalCount, d.nReversalsToCalc, d.mainParameter);
    if (s.used > 0)
        r.reversalDb = 20.0 * std::log10(s.mean);
    FitOptions o;
    o.targetPercent = rule.targetPercent;
    o.resamples = options.resamples;
    o.seed = seed;
    o.prior = options.prior;
    if (!options.fixedDesign) {
        o.design.valid = true;
        o.design.mainParameter = 1;
        o.design.startValue = d.records.first().parameterValue;
        o.design.nReversals = d.nReversals;
        o.design.rule = rule;
    }
    if (options.percentile)
        o.interval = FitInterval::Percentile;
    const PsychometricFit f = fitPsychometric(d.records, o);
    r.fitOk = f.ok();
    r.problem = f.fitProblem.section(' ', 0, 3);
    r.slopeAtUpperBound = f.slopeAtUpperBound;
    // A fit whose interval alone is unbounded still places a threshold: how
    // far the trusted fits' bias comes from leaving those runs out.
    if (r.fitOk || f.fitProblem.startsWith("The confidence interval"))
        r.placedDb = f.thresholdDb;
    if (r.fitOk) {
        r.fitDb = f.thresholdDb;
        r.lowDb = f.ciLowDb;
        r.highDb = f.ciHighDb;
    }
    return r;
}

struct Stats
{
    double sum = 0, sumSq = 0;
    int n = 0;
    void add(double v)
    {
        sum += v;
        sumSq += v * v;
        ++n;
    }
    double mean() const { return n ? sum / n : NAN; }
    double sd() const
    {
        return n > 1 ? std::sqrt(std::max(0.0, (sumSq - n * mean() * mean()) / (n - 1))) : NAN;
    }
};
// One run of a method; estimates in dB, one per reported trial count.
struct MethodRun
{
    QVector<double> db, lowDb, highDb, slope, lapse, placed;
    QVector<PsiEstimate> psi;
    QString problem; // why there is no estimate
    int trials = 0;
};

// psi's grid as the program's, with the changes asked for on the command
// line (negative: the program's).
struct PsiOverrides
{
    int slopes = -1, lapses = -1;
    double slopeMin = -1, slopeMax = -1, priorSd = -1, maxLapse = -1, stepDb = -1;
    double loDb = 1, hiDb = 1;
    double lapsePriorScale = -1;
    bool slopeLinear = false;
    PsiGrid applied(PsiGrid g) const
    {
        if (lapsePriorScale >= 0)
            g.lapsePriorScale = lapsePriorScale;
        if (slopeLinear)
            g.slopePriorLinear = true;
        if (slopes > 0)
            g.slopes = slopes;
        if (lapses > 0)
            g.lapses = lapses;
        if (slopeMin > 0)
            g.slopeMin = slopeMin;
        if (slopeMax > 0)
            g.slopeMax = slopeMax;
        if (priorSd >= 0)
            g.slopePriorSd = priorSd;
        if (maxLapse >= 0)
            g.maxLapse = maxLapse;
        if (stepDb > 0)
            g.stepDb = stepDb;
        if (loDb < hiDb) {
            g.loDb = loDb;
            g.hiDb = hiDb;
        }
        return g;
    }
};
const QVector<int> kPsiTrials{15, 19, 20, 30, 40, 60};

// Constant stimuli's values as a lab would choose them after a pilot of the
// listener: five equally spaced in dB from where F of the function is 0.1 to
// where it is 0.9 (55 % to 95 % correct without lapses), in % depth.
QVector<double> spanningValues(const Listener &l)
{
    QVector<double> v;
    for (int k = 0; k < 5; ++k) {
        const double x = l.midpointDb + (k - 2) * std::log(9.0) / 2.0 / l.slope;
        v << 100.0 * std::pow(10.0, x / 20.0);
    }
    return v;
}

// What the methods' simulation changes from the program's: psi's grid,
// constant stimuli's values and its fit's slope prior.
struct MethodOptions
{
    PsiOverrides psi;
    bool constantSpan = false;
    SlopePrior fitPrior;
};

MethodRun runMethod(const QString &method, const Listener &l, double targetPercent, int inRow,
                    int resamples, const MethodOptions &options, quint32 seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const auto answer = [&](double value) { return uniform(rng) < l.pCorrect(value); };
    MethodRun out;
    Data d;
    d.mainParameter = 1;
    d.nReversals = 14;
    d.reversalValues = QVector<double>(d.nReversals, 0.0);
    resetDeviantStart(1, d.md, d.fd, d.cf);
    d.track.targetPercent = targetPercent;
    PsychometricFit fit;
    if (method == "weighted") {
        while (d.nTrials < 5000) {
            d.records.append(scoreAnswer(1, d.md[1], 0, 2, answer(d.md[1]) ? 2 : 3, 0.0));
            ++d.nTrials;
            advanceTrack(d);
            if (trackFinished(d, d.track))
                break;
            moveDeviant(d, d.track);
        }
    } else if (method == "transformed") {
        d.track.method = TrackMethod::TransformedUpDown;
        d.track.correctInRow = inRow;
        TransformedUpDown m(d.track, d.md[1], kMdCap, d.nReversals);
        while (!m.finished() && d.records.size() < 5000) {
            const bool c = answer(m.value());
            d.records.append(scoreAnswer(1, m.value(), 0, 2, c ? 2 : 3, 0.0));
            m.answer(c);
        }
    } else if (method == "constant") {
        d.track.method = TrackMethod::ConstantStimuli;
        if (options.constantSpan)
            d.track.constantValues = spanningValues(l);
        QRandomGenerator shuffle(seed);
        ConstantStimuli m(constantValuesAsFractions(d.track.constantValues, 1, d.cf[0]),
                          d.track.presentations, shuffle);
        for (; !m.finished(); m.answer(true))
            d.records.append(scoreAnswer(1, m.value(), 0, 2, answer(m.value()) ? 2 : 3, 0.0));
        FitOptions o;
        o.targetPercent = targetPercent;
        o.resamples = resamples;
        o.seed = seed;
        o.prior = options.fitPrior;
        fit = fitPsychometric(d.records, o);
    } else {
        const double p = targetProbability(targetPercent);
        PsiMethod psi(options.psi.applied(psiGridFor(1, p)), p, 0.5);
        double placedSum = 0.0;
        for (int t = 1; t <= kPsiTrials.last(); ++t) {
            placedSum += psi.valueDb();
            psi.answer(psi.valueDb(), answer(psi.value()));
            if (kPsiTrials.contains(t)) {
                const PsiEstimate e = psi.estimate();
                out.db << e.thresholdDb;
                out.lowDb << e.lowDb;
                out.highDb << e.highDb;
                out.slope << e.slopePerDb;
                out.lapse << e.lapse;
                out.placed << placedSum / t;
                out.psi << e;
            }
        }
        out.trials = kPsiTrials.last();
        return out;
    }
    d.nTrials = d.records.size();
    out.trials = d.records.size();
    const MethodEstimate e = methodEstimate(d, fit);
    out.db << (e.ok() ? e.thresholdDb : NAN);
    out.problem = e.problem.section(' ', 0, 3);
    out.lowDb << e.lowDb;
    out.highDb << e.highDb;
    return out;
}

int methodsMain(const QString &method, int runs, int resamples, int inRow, double targetPercent,
                int threads, double onlySlope, double onlyLapse, const MethodOptions &options)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::printf("# track_sim --method %s: logistic listeners, midpoint -22 dB, target %g %%, "
                "%d runs per case, %d threads\n",
                qPrintable(method), targetPercent, runs, threads);
    for (double lapse : {0.0, 0.02}) {
        for (double slope : {0.2, 0.4, 0.8}) {
            if ((onlySlope > 0 && slope != onlySlope) || (onlyLapse >= 0 && lapse != onlyLapse))
                continue;
            Listener l;
            l.slope = slope;
            l.lapse = lapse;
            // The transformed rule converges where P^n = 1/2, whatever target is set.
            const double p = method == "transformed" ? std::pow(0.5, 1.0 / inRow)
                                                     : targetProbability(targetPercent);
            const double trueDb = l.targetDb(p);
            std::vector<MethodRun> results(static_cast<size_t>(runs));
            std::atomic<int> next{0};
            std::vector<std::thread> pool;
            const quint32 caseSeed = quint32(slope * 10) * 1000003u + quint32(lapse * 100) * 101u;
            for (int t = 0; t < threads; ++t)
                pool.emplace_back([&] {
                    for (int r; (r = next++) < runs;)
                        results[size_t(r)] = runMethod(method, l, targetPercent, inRow, resamples,
                                                       options, caseSeed * 7919u + quint32(r));
                });
            for (auto &th : pool)
                th.join();
            if (method == "constant" && options.constantSpan) {
                QStringList shown;
                for (double v : spanningValues(l))
                    shown << QString::number(v, 'f', 2);
                std::printf("#   values %s %%\n", qPrintable(shown.join(", ")));
            }
            const int lines = method == "psi" ? kPsiTrials.size() : 1;
            for (int k = 0; k < lines; ++k) {
                Stats est, trials, slopes, lapses, placed;
                int covered = 0, withInterval = 0, failed = 0;
                for (const MethodRun &r : results) {
                    trials.add(r.trials);
                    if (!std::isfinite(r.db[k])) {
                        ++failed;
                        continue;
                    }
                    est.add(r.db[k] - trueDb);
                    if (!r.slope.isEmpty()) {
                        slopes.add(r.slope[k]);
                        lapses.add(r.lapse[k]);
                        placed.add(r.placed[k] - trueDb);
                    }
                    if (std::isfinite(r.lowDb[k]) && std::isfinite(r.highDb[k])) {
                        ++withInterval;
                        covered += r.lowDb[k] <= trueDb && trueDb <= r.highDb[k] ? 1 : 0;
                    }
                }
                std::printf("method=%s slope=%g lapse=%g trials=%g runs=%d bias_db=%.3f "
                            "sd_db=%.3f coverage=%.3f\n",
                            qPrintable(method), slope, lapse,
                            method == "psi" ? double(kPsiTrials[k]) : trials.mean(), runs,
                            est.mean(), est.sd(), withInterval ? double(covered) / runs : NAN);
                std::vector<double> errs;
                for (const MethodRun &r : results)
                    if (std::isfinite(r.db[k]))
                        errs.push_back(r.db[k] - trueDb);
                std::sort(errs.begin(), errs.end());
                if (!errs.empty())
                    std::printf("#   error percentiles 1 %.2f, 5 %.2f, 25 %.2f, 50 %.2f, 75 %.2f, "
                                "95 %.2f, 99 %.2f\n",
                                errs[errs.size() / 100], errs[errs.size() / 20],
                                errs[errs.size() / 4], errs[errs.size() / 2],
                                errs[errs.size() * 3 / 4], errs[errs.size() * 19 / 20],
                                errs[errs.size() * 99 / 100]);
                if (slopes.n)
                    std::printf("#   posterior slope %.3f (sd %.3f), lapse %.4f; values presented "
                                "%.2f dB from the true point on average\n",
                                slopes.mean(), slopes.sd(), lapses.mean(), placed.mean());
                if (failed) {
                    QMap<QString, int> problems;
                    for (const MethodRun &r : results)
                        if (!std::isfinite(r.db[k]))
                            ++problems[r.problem];
                    QStringList counts;
                    for (auto it = problems.cbegin(); it != problems.cend(); ++it)
                        counts << QString("\"%1\" %2").arg(it.key()).arg(it.value());
                    std::printf("#   runs without an estimate: %d (counted as not covering): %s\n",
                                failed, qPrintable(counts.join(", ")));
                }
                if (!results.front().psi.isEmpty()) {
                    // The estimates psi could give from the same posteriors.
                    Stats ofDb, median;
                    int equalTailed = 0;
                    Stats width, equalWidth;
                    for (const MethodRun &r : results) {
                        const PsiEstimate &e = r.psi[k];
                        ofDb.add(e.meanOfDb - trueDb);
                        median.add(e.medianDb - trueDb);
                        equalTailed +=
                            e.equalTailedLowDb <= trueDb && trueDb <= e.equalTailedHighDb;
                        width.add(e.highDb - e.lowDb);
                        equalWidth.add(e.equalTailedHighDb - e.equalTailedLowDb);
                    }
                    std::printf("#   posterior mean in dB: bias %.3f sd %.3f; median: bias %.3f "
                                "sd %.3f; equal-tailed interval: coverage %.3f, width %.2f dB "
                                "(the shortest: %.2f dB)\n",
                                ofDb.mean(), ofDb.sd(), median.mean(), median.sd(),
                                double(equalTailed) / runs, equalWidth.mean(), width.mean());
                }
            }
            std::fflush(stdout);
        }
    }
    std::printf("# %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    return 0;
}

// The Cramer-Rao bound of the threshold's SD at the target after N trials,
// for any unbiased estimator and any placement of the values (an adaptive
// one included: its information is that of its average placement), for a
// logistic listener of this task (guess 0.5): the information of the best
// placement at the truth (c-optimal, found by the multiplicative algorithm
// over values from 25 dB below to 25 dB above the target), with the slope
// and lapse known, the lapse known, or neither.
double thresholdBoundSd(const Listener &l, double target, int unknowns, int n)
{
    const double trueDb = l.targetDb(target);
    // Parameters: threshold at the target, slope, lapse.
    const auto p = [&](double x, const double *q) {
        const double f = (target - 0.5) / (0.5 - q[2]);
        const double mid = q[0] - std::log(f / (1.0 - f)) / q[1];
        return Logistic{mid, q[1], q[2]}.pCorrect(x);
    };
    const double truth[3] = {trueDb, l.slope, std::max(l.lapse, 0.0)};
    const double h[3] = {1e-4, 1e-6, 1e-6};
    std::vector<std::array<double, 3>> rows;
    for (double x = trueDb - 25.0; x <= trueDb + 25.0; x += 0.1) {
        std::array<double, 3> row{};
        const double pc = p(x, truth);
        for (int k = 0; k < unknowns; ++k) {
            double up[3] = {truth[0], truth[1], truth[2]}, dn[3] = {truth[0], truth[1], truth[2]};
            up[k] += h[k];
            dn[k] -= h[k];
            row[size_t(k)] = (p(x, up) - p(x, dn)) / (2 * h[k]) / std::sqrt(pc * (1.0 - pc));
        }
        rows.push_back(row);
    }
    std::vector<double> w(rows.size(), 1.0 / rows.size());
    double variance = NAN;
    for (int iter = 0; iter < 20000; ++iter) {
        double m[3][3] = {};
        for (size_t i = 0; i < rows.size(); ++i)
            for (int a = 0; a < unknowns; ++a)
                for (int b = 0; b < unknowns; ++b)
                    m[a][b] += w[i] * rows[i][size_t(a)] * rows[i][size_t(b)];
        // M^-1 e0 by Gaussian elimination.
        double aug[3][4] = {};
        for (int a = 0; a < unknowns; ++a) {
            for (int b = 0; b < unknowns; ++b)
                aug[a][b] = m[a][b];
            aug[a][3] = a == 0 ? 1.0 : 0.0;
        }
        for (int c = 0; c < unknowns; ++c) {
            for (int r = c + 1; r < unknowns; ++r) {
                const double k = aug[r][c] / aug[c][c];
                for (int j = c; j < 4; ++j)
                    aug[r][j] -= k * aug[c][j];
            }
        }
        double v[3] = {};
        for (int r = unknowns - 1; r >= 0; --r) {
            double s = aug[r][3];
            for (int j = r + 1; j < unknowns; ++j)
                s -= aug[r][j] * v[j];
            v[r] = s / aug[r][r];
        }
        variance = v[0];
        for (size_t i = 0; i < rows.size(); ++i) {
            double d = 0.0;
            for (int a = 0; a < unknowns; ++a)
                d += rows[i][size_t(a)] * v[a];
            w[i] *= d * d / variance;
        }
    }
    return std::sqrt(variance / n);
}

int boundsMain(double targetPercent)
{
    const double target = targetProbability(targetPercent);
    std::printf("# Cramer-Rao bound of the threshold's SD (dB) at %g %%, logistic listeners\n",
                targetPercent);
    for (double lapse : {0.0, 0.02})
        for (double slope : {0.2, 0.4, 0.8}) {
            Listener l;
            l.slope = slope;
            l.lapse = lapse;
            for (int n : {20, 30, 40, 60}) {
                std::printf("bound slope=%g lapse=%g trials=%d sd_known_db=%.3f "
                            "sd_slope_unknown_db=%.3f sd_slope_lapse_unknown_db=%.3f\n",
                            slope, lapse, n, thresholdBoundSd(l, target, 1, n),
                            thresholdBoundSd(l, target, 2, n),
                            lapse > 0 ? thresholdBoundSd(l, target, 3, n) : NAN);
            }
        }
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    int runs = 1000;
    SimOptions sim;
    bool weibull = false, bounds = false, constantSpan = false;
    int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    int positional = 0;
    double onlySlope = 0.0, onlyTarget = 0.0, onlyLapse = -1.0;
    QString method;
    int inRow = 2;
    PsiOverrides psi;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--weibull"))
            weibull = true;
        else if (!std::strcmp(argv[i], "--bounds"))
            bounds = true;
        else if (!std::strcmp(argv[i], "--constant-span"))
            constantSpan = true;
        else if (!std::strcmp(argv[i], "--percentile"))
            sim.percentile = true;
        else if (!std::strcmp(argv[i], "--fixed-design"))
            sim.fixedDesign = true;
        else if (!std::strcmp(argv[i], "--prior-sd") && i + 1 < argc)
            sim.prior.sd = std::max(0.0, std::atof(argv[++i]));
        else if (!std::strcmp(argv[i], "--reversals") && i + 1 < argc)
            sim.reversals = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--slope") && i + 1 < argc)
            onlySlope = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--target") && i + 1 < argc)
            onlyTarget = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--lapse") && i + 1 < argc)
            onlyLapse = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--method") && i + 1 < argc)
            method = argv[++i];
        else if (!std::strcmp(argv[i], "--in-row") && i + 1 < argc)
            inRow = std::clamp(std::atoi(argv[++i]), 1, 4);
        else if (!std::strcmp(argv[i], "--psi-slopes") && i + 1 < argc)
            psi.slopes = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--psi-lapses") && i + 1 < argc)
            psi.lapses = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--psi-slope-range") && i + 2 < argc) {
            psi.slopeMin = std::atof(argv[++i]);
            psi.slopeMax = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--psi-prior-sd") && i + 1 < argc)
            psi.priorSd = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--psi-max-lapse") && i + 1 < argc)
            psi.maxLapse = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--psi-range") && i + 2 < argc) {
            psi.loDb = std::atof(argv[++i]);
            psi.hiDb = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--psi-lapse-prior") && i + 1 < argc)
            psi.lapsePriorScale = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--psi-slope-linear"))
            psi.slopeLinear = true;
        else if (!std::strcmp(argv[i], "--psi-step") && i + 1 < argc)
            psi.stepDb = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = std::max(1, std::atoi(argv[++i]));
        else if (positional++ == 0)
            runs = std::max(1, std::atoi(argv[i]));
        else
            sim.resamples = std::max(0, std::atoi(argv[i]));
    }
    if (bounds)
        return boundsMain(onlyTarget > 0 ? onlyTarget : kTargetPercentDefault);
    if (!method.isEmpty()) {
        if (!QStringList{"weighted", "transformed", "constant", "psi"}.contains(method)) {
            std::fprintf(stderr, "track_sim: unknown method %s\n", qPrintable(method));
            return 1;
        }
        return methodsMain(method, runs, sim.resamples, inRow,
                           onlyTarget > 0 ? onlyTarget : kTargetPercentDefault, threads, onlySlope,
                           onlyLapse, MethodOptions{psi, constantSpan, sim.prior});
    }
    // Logistic slopes per dB: the 60-90 % span of the function is 2 ln 4 /
    // slope, 14, 7 and 3.5 dB. Weibull betas of similar spans.
    const double slopes[3] = {0.2, 0.4, 0.8};
    const double betas[3] = {1.5, 3.0, 6.0};
    const double lapses[3] = {0.0, 0.02, 0.05};
    const double targets[3] = {66.7, 75.0, 79.4};

    std::printf("# track_sim: %s listeners, %s -22 dB (8 %% depth), %d runs per case, "
                "%d resamples per fit (%s, %s, slope prior sd %g), %d threads; start 50 %%, "
                "%d reversals, 8 averaged, steps 2 and 1 dB down\n",
                weibull ? "Weibull" : "logistic", weibull ? "alpha" : "midpoint", runs,
                sim.resamples, sim.percentile ? "percentile" : "likelihood ratio",
                sim.fixedDesign ? "values kept" : "track rerun", sim.prior.sd, threads,
                sim.reversals);
    const auto t0 = std::chrono::steady_clock::now();
    for (double target : targets) {
        for (double lapse : lapses) {
            for (int si = 0; si < 3; ++si) {
                Listener l;
                l.weibull = weibull;
                l.slope = weibull ? betas[si] : slopes[si];
                if ((onlySlope > 0 && l.slope != onlySlope) ||
                    (onlyTarget > 0 && target != onlyTarget) ||
                    (onlyLapse >= 0 && lapse != onlyLapse))
                    continue;
                l.lapse = lapse;
                TrackRule rule;
                rule.targetPercent = target;
                const double trueDb = l.targetDb(targetProbability(target));

                std::vector<RunResult> results(static_cast<size_t>(runs));
                std::atomic<int> next{0};
                std::vector<std::thread> pool;
                const quint32 caseSeed =
                    quint32(target * 10) * 1000003u + quint32(lapse * 100) * 101u + quint32(si);
                for (int t = 0; t < threads; ++t) {
                    pool.emplace_back([&] {
                        for (int r; (r = next++) < runs;)
                            results[size_t(r)] =
                                simulateRun(l, rule, sim, caseSeed * 7919u + quint32(r));
                    });
                }
                for (auto &th : pool)
                    th.join();

                Stats rev, fit, trials, placed;
                int covered = 0, steps = 0, below = 0;
                for (const RunResult &r : results) {
                    trials.add(r.trials);
                    if (std::isfinite(r.placedDb))
                        placed.add(r.placedDb - trueDb);
                    if (std::isfinite(r.reversalDb))
                        rev.add(r.reversalDb - trueDb);
                    if (r.fitOk) {
                        fit.add(r.fitDb - trueDb);
                        covered += (r.lowDb <= trueDb && trueDb <= r.highDb) ? 1 : 0;
                        steps += r.slopeAtUpperBound ? 1 : 0;
                        below += trueDb < r.lowDb ? 1 : 0;
                    }
                }
                std::printf(
                    "target=%.1f lapse=%.2f slope=%g bias_reversal_db=%.3f "
                    "sd_reversal_db=%.3f bias_fit_db=%.3f sd_fit_db=%.3f "
                    "ci95_coverage=%.3f trials_mean=%.1f fit_ok=%d ci95_coverage_all=%.3f\n",
                    target, lapse, l.slope, rev.mean(), rev.sd(), fit.mean(), fit.sd(),
                    fit.n ? double(covered) / fit.n : NAN, trials.mean(), fit.n,
                    double(covered) / runs);
                // Why the other fits were not trusted, by the first words of
                // their fitProblem.
                QMap<QString, int> problems;
                for (const RunResult &r : results)
                    if (!r.fitOk)
                        ++problems[r.problem];
                QStringList counts;
                for (auto it = problems.cbegin(); it != problems.cend(); ++it)
                    counts << QString("\"%1\" %2").arg(it.key()).arg(it.value());
                std::printf("#   fits that place a threshold, unbounded intervals included: %d, "
                            "bias %.3f dB, sd %.3f dB\n",
                            placed.n, placed.mean(), placed.sd());
                std::printf("#   not trusted: %s; trusted with the slope at its upper bound: %d; "
                            "true point below the interval: %d, above: %d\n",
                            qPrintable(counts.join(", ")), steps, below, fit.n - covered - below);
                std::fflush(stdout);
            }
        }
    }
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("# %.1f s\n", secs);
    return 0;
}
