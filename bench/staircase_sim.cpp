// Validation of the adaptive track: runs the program's own staircase and
// threshold functions against a simulated listener and reports how far the
// threshold estimates lie from the value the track should converge to.
//
// The listener answers a 2AFC trial correctly with probability
//   p(x) = 0.5 + 0.5 * (1 - exp(-(x / alpha)^beta))
// (guessing rate 0.5). One step down after a correct answer and two up after a
// wrong one balance where p * s = (1 - p) * 2s, that is at p = 2/3, so the
// reference is x(2/3) = alpha * ln(1.5)^(1 / beta).
//
// Usage: staircase_sim [runs per main parameter, default 2000] [seed, default 1]
// Output, one line per main parameter:
//   mainParameter=<0|1> runs=<n> bias_db=<mean of 20 log10(estimate / x(2/3))> sd_db=<sd>
// Lines starting with '#' give the set-up and further figures.
//
// With --intervals 2|3|3any|4 (repeatable; "all" for every layout), runs in
// that interval layout instead: the deviant drawn among its positions, a
// wrong answer at another of them, and a listener whose guessing rate g is
// the layout's chance rate,
//   p(x) = g + (1 - g) * (1 - exp(-(x / alpha)^beta)),
// in modulation depth. The track still aims at 2/3 correct; the reference is
// x(2/3) = alpha * (-ln(1 - (2/3 - g) / (1 - g)))^(1 / beta). Both estimates,
// the reversal mean and the fitted function's 66.7 % point (guess g), are
// compared with it, one line a layout:
//   intervals=<key> chance=<g> runs=<n> bias_reversal_db=<mean dB> bias_fit_db=<mean dB>

#include "intervallayout.h"
#include "psychometricfit.h"
#include "staircase.h"
#include "trackrule.h"

#include <QStringList>
#include <QtGlobal>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {
struct Listener
{
    double alpha; // same unit as the adapted value (a fraction)
    double beta;
    double guess = 0.5;
    double pCorrect(double x) const
    {
        if (!(x > 0))
            return guess;
        return guess + (1.0 - guess) * (1.0 - std::exp(-std::pow(x / alpha, beta)));
    }
    // x(2/3); with the guess of 0.5, alpha * ln(1.5)^(1 / beta).
    double target() const
    {
        const double f = (2.0 / 3.0 - guess) / (1.0 - guess);
        return alpha * std::pow(-std::log(1.0 - f), 1.0 / beta);
    }
};

struct RunResult
{
    double threshold = 0.0;
    int trials = 0;
    bool finished = false;
};

// One run with the defaults of a fresh Data: 14 reversals, 8 averaged, the
// start value of resetDeviantStart and the caps of moveDeviant.
RunResult simulateRun(int mainParameter, const Listener &listener, std::mt19937 &rng,
                      const IntervalLayout &layout = IntervalLayout(),
                      QVector<Record> *records = nullptr)
{
    const bool asBefore = layout == IntervalLayout(); // the same draws as ever
    Data d;
    d.mainParameter = mainParameter;
    d.reversalValues = QVector<double>(d.nReversals, 0.0);
    resetDeviantStart(mainParameter, d.md, d.fd, d.cf);

    std::uniform_int_distribution<int> position(2, 3);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    RunResult result;
    const int maxTrials = 100000;
    while (d.nTrials < maxTrials) {
        const double x = mainParameter == 1 ? d.md[1] : d.fd[1];
        const int n = layout.positions.size();
        d.stimPosition = asBefore
                             ? position(rng)
                             : layout.positions[std::uniform_int_distribution<int>(0, n - 1)(rng)];
        const bool correct = uniform(rng) < listener.pCorrect(x);
        int response = correct ? d.stimPosition : 5 - d.stimPosition;
        if (!correct && !asBefore) {
            // Another of the answerable positions, each alike.
            const int i = std::uniform_int_distribution<int>(0, n - 2)(rng);
            const int at = layout.positions.indexOf(d.stimPosition);
            response = layout.positions[i < at ? i : i + 1];
        }
        d.records.append(
            scoreAnswer(d.mainParameter, d.md[1], d.fd[1], d.stimPosition, response, 0.0));
        ++d.nTrials;
        if (advanceTrack(d)) {
            result.finished = true;
            break;
        }
        moveDeviant(d, d.track);
    }
    result.trials = d.nTrials;
    if (records)
        *records = d.records;
    result.threshold = thresholdEstimate(d.reversalValues, d.nReversals, d.nReversalsToCalc);
    return result;
}

// The layouts' lines (see the top): reversal mean and fit against x(2/3).
int simulateLayouts(const QStringList &keys, int runs, unsigned seed)
{
    const QStringList all = intervalLayoutKeys();
    std::printf("# staircase_sim: %d runs per layout, seed %u, modulation depth, alpha 0.1, "
                "beta 2, 14 reversals, 8 averaged, fit at 66.7 %% with the layout's guess\n",
                runs, seed);
    for (const QString &key : keys) {
        const int index = all.indexOf(key);
        if (index < 0) {
            std::fprintf(stderr, "unknown layout %s (one of 2, 3, 3any, 4, all)\n",
                         qPrintable(key));
            return 2;
        }
        const IntervalLayout layout = intervalLayouts()[index];
        Listener l{0.10, 2.0, chanceRate(layout)};
        std::mt19937 rng(seed);
        double sumRev = 0.0, sumFit = 0.0, trials = 0.0;
        int usedRev = 0, usedFit = 0;
        for (int r = 0; r < runs; ++r) {
            QVector<Record> records;
            const RunResult res = simulateRun(1, l, rng, layout, &records);
            trials += res.trials;
            if (res.threshold > 0) {
                sumRev += 20.0 * std::log10(res.threshold / l.target());
                ++usedRev;
            }
            const PsychometricFit fit =
                fitPsychometricOnce(records, kTargetPercentDefault, chanceRate(layout));
            if (fit.ok()) {
                sumFit += 20.0 * std::log10(fit.threshold() / l.target());
                ++usedFit;
            }
        }
        std::printf("# intervals=%s target=%g trials_per_run=%.1f fits=%d\n", qPrintable(key),
                    l.target(), trials / runs, usedFit);
        std::printf("intervals=%s chance=%.3f runs=%d bias_reversal_db=%.2f bias_fit_db=%.2f\n",
                    qPrintable(key), l.guess, runs, usedRev ? sumRev / usedRev : NAN,
                    usedFit ? sumFit / usedFit : NAN);
    }
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QStringList layouts, args;
    for (int i = 1; i < argc; ++i) {
        if (QString(argv[i]) == "--intervals" && i + 1 < argc) {
            const QString key = argv[++i];
            layouts << (key == "all" ? intervalLayoutKeys() : QStringList{key});
        } else {
            args << argv[i];
        }
    }
    const int runs = args.size() > 0 ? std::max(1, args[0].toInt()) : 2000;
    const unsigned seed = args.size() > 1 ? args[1].toUInt() : 1u;
    if (!layouts.isEmpty())
        return simulateLayouts(layouts, runs, seed);
    // Listeners whose 66.7 % points lie well inside the track's range: about
    // 6.4 Hz of 1000 Hz (start 50 Hz) and 6.4 % depth (start 50 %).
    const Listener listeners[2] = {{0.01, 2.0}, {0.10, 2.0}};

    std::printf("# staircase_sim: %d runs per main parameter, seed %u, 14 reversals, 8 averaged\n",
                runs, seed);
    std::mt19937 rng(seed);
    for (int mainParameter = 0; mainParameter < 2; ++mainParameter) {
        const Listener &l = listeners[mainParameter];
        double sum = 0.0, sumSq = 0.0, trials = 0.0;
        int unfinished = 0, unusable = 0, used = 0;
        for (int r = 0; r < runs; ++r) {
            const RunResult res = simulateRun(mainParameter, l, rng);
            trials += res.trials;
            if (!res.finished)
                ++unfinished;
            if (!(res.threshold > 0)) {
                ++unusable;
                continue;
            }
            const double db = 20.0 * std::log10(res.threshold / l.target());
            sum += db;
            sumSq += db * db;
            ++used;
        }
        const double mean = used > 0 ? sum / used : 0.0;
        const double sd =
            used > 1 ? std::sqrt(std::max(0.0, (sumSq - used * mean * mean) / (used - 1))) : 0.0;
        std::printf("# mainParameter=%d alpha=%g beta=%g target=%g trials_per_run=%.1f "
                    "unfinished=%d unusable=%d\n",
                    mainParameter, l.alpha, l.beta, l.target(), trials / runs, unfinished,
                    unusable);
        std::printf("mainParameter=%d runs=%d bias_db=%.3f sd_db=%.3f\n", mainParameter, used, mean,
                    sd);
    }
    return 0;
}
