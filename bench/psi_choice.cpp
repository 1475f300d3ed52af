// Time of psi's next-value choice on the default grid (a modulation depth at
// the 66.7 % target: thresholds -40 to 0 dB in 0.5 dB, 20 slopes, 4 lapses),
// on one core, after 0, 30 and 59 answers of a simulated listener (the
// answer's posterior update included). Goal: at most 20 ms per trial.

#include "trackmethods.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {
void psiAnswerAndChoice(benchmark::State &state)
{
    const double target = 2.0 / 3.0;
    PsiMethod psi(psiGridFor(1, target), target, 0.5);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    const auto pc = [](double x) { return 0.5 + 0.48 / (1 + std::exp(-0.4 * (x + 22))); };
    for (int i = 0; i < state.range(0); ++i)
        psi.answer(psi.valueDb(), u(rng) < pc(psi.valueDb()));
    for (auto _ : state) {
        PsiMethod copy = psi;
        copy.answer(copy.valueDb(), true);
        benchmark::DoNotOptimize(copy.valueDb());
    }
}
BENCHMARK(psiAnswerAndChoice)->Arg(0)->Arg(30)->Arg(59)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
