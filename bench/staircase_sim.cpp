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

#include "staircase.h"
#include "trackrule.h"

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
    double pCorrect(double x) const
    {
        if (!(x > 0))
            return 0.5;
        return 0.5 + 0.5 * (1.0 - std::exp(-std::pow(x / alpha, beta)));
    }
    double target() const { return alpha * std::pow(std::log(1.5), 1.0 / beta); }
};

struct RunResult
{
    double threshold = 0.0;
    int trials = 0;
    bool finished = false;
};

// One run with the defaults of a fresh Data: 14 reversals, 8 averaged, the
// start value of resetDeviantStart and the caps of moveDeviant.
RunResult simulateRun(int mainParameter, const Listener &listener, std::mt19937 &rng)
{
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
        d.stimPosition = position(rng);
        const bool correct = uniform(rng) < listener.pCorrect(x);
        const int response = correct ? d.stimPosition : 5 - d.stimPosition;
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
    result.threshold = thresholdEstimate(d.reversalValues, d.nReversals, d.nReversalsToCalc);
    return result;
}
} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 1u;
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
