// Time of the fitted psychometric function with its bootstrap interval, on
// one core, for runs of 40, 100 and 300 trials of a simulated listener (a
// logistic of slope 0.4 per dB, the default 66.7 % track stopped by its trial
// limit). The goal is under 1 s for 100 trials with the shipped 1000
// resamples (of each of the two functions the interval's cut comes from),
// drawn at the values presented (fitWithInterval) or by running the track
// again (fitWithTrackRerun); the fit alone is timed beside it.

#include "psychometricfit.h"
#include "staircase.h"
#include "trackrule.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {
QVector<Record> simulatedRun(int trials)
{
    Data d;
    d.mainParameter = 1;
    d.nReversals = 1000;
    resetDeviantStart(1, d.md, d.fd, d.cf);
    TrackRule rule;
    rule.trialLimit = trials;
    const Logistic listener{-22.0, 0.4, 0.02};
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (;;) {
        d.stimPosition = uniform(rng) < 0.5 ? 2 : 3;
        const bool correct = uniform(rng) < listener.pCorrect(20.0 * std::log10(d.md[1]));
        d.records.append(scoreAnswer(1, d.md[1], d.fd[1], d.stimPosition,
                                     correct ? d.stimPosition : 5 - d.stimPosition, 0.0));
        ++d.nTrials;
        advanceTrack(d);
        if (trackFinished(d, rule))
            break;
        moveDeviant(d, rule);
    }
    return d.records;
}

void fitWithInterval(benchmark::State &state)
{
    const QVector<Record> records = simulatedRun(int(state.range(0)));
    FitOptions options;
    options.seed = 7;
    for (auto _ : state) {
        const PsychometricFit fit = fitPsychometric(records, options);
        benchmark::DoNotOptimize(fit.ciHighDb);
        if (!fit.ok())
            state.SkipWithError(qPrintable(fit.fitProblem));
    }
}

void fitWithTrackRerun(benchmark::State &state)
{
    const int trials = int(state.range(0));
    const QVector<Record> records = simulatedRun(trials);
    FitOptions options;
    options.seed = 7;
    options.design.valid = true;
    options.design.startValue = 0.5;
    options.design.nReversals = 1000;
    options.design.rule.trialLimit = trials;
    for (auto _ : state) {
        const PsychometricFit fit = fitPsychometric(records, options);
        benchmark::DoNotOptimize(fit.ciHighDb);
        if (!fit.ok())
            state.SkipWithError(qPrintable(fit.fitProblem));
    }
}

void fitAlone(benchmark::State &state)
{
    const QVector<Record> records = simulatedRun(int(state.range(0)));
    for (auto _ : state) {
        const PsychometricFit fit = fitPsychometricOnce(records, 66.7);
        benchmark::DoNotOptimize(fit.thresholdDb);
    }
}
} // namespace

BENCHMARK(fitWithInterval)->Arg(60)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(fitWithTrackRerun)->Arg(60)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(fitAlone)->Arg(60)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
