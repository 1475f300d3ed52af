// How much a noise carrier's own sample gives the deviant away. Trials are
// built with the program's stimulus builder at a modulation depth of 0, so
// that the deviant differs from the standards in nothing but its noise. An
// ideal observer compares intervals 2 and 3 with interval 1, sample by sample,
// and picks whichever differs more (sum of squared differences).
//
// With a frozen standard the standard of interval 2 or 3 is interval 1's
// sample again, so the observer is always right: the cue exists. With noise
// new in every interval it can only guess: 0.5 correct.
//
// Usage: token_cue [trials per mode, default 4000] [seed, default 1]
// Output, one line per noise mode:
//   noise=<frozen|new> ideal_pc=<proportion correct> n=<trials>
// Lines starting with '#' give the set-up and a 95 % interval.

#include "stimulus.h"
#include "toolkit.h"

#include <QVector>
#include <QtGlobal>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
// The program's defaults: noise carrier, 600 ms at 40000 Hz, 40 Hz modulation
// starting at its minimum, peak normalisation and RMS equalisation; no ramp,
// 0 dB FS. Both depths are 0.
StimulusSettings unmodulated(int noiseMode)
{
    StimulusSettings s;
    s.fs = 40000.0;
    s.soundType = 1;
    s.noiseMode = noiseMode;
    s.nTimePoints = 2000;
    for (StimulusParameters &p : s.stimulus) {
        p.nSamples = 24000;
        p.cf = 1000.0;
        p.fm = 40.0;
        p.md = 0.0;
        p.fmPhase = M_PI;
    }
    return s;
}

double squaredDistance(const QVector<double> &a, const QVector<double> &b)
{
    double sum = 0.0;
    for (int i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum;
}

// Proportion of trials on which the observer found the deviant. As in a run:
// a full build first, then one build before every further trial, and the
// deviant's place drawn after each build from the same source.
double idealProportionCorrect(int noiseMode, int trials)
{
    const StimulusSettings s = unmodulated(noiseMode);
    const RandomSource random = [] { return qrand(); };
    QVector<double> time, wavStd, wavDev;
    QVector<QVector<double>> others;
    QVector<bool> sequence(4);
    int correct = 0;
    for (int t = 0; t < trials; ++t) {
        buildStimuli(s, t == 0, random, &time, &wavStd, &wavDev, &others);
        const int position = randomInteger(2, 3);
        sequence.fill(false);
        sequence[position - 1] = true;
        // What playback sends for interval k.
        const auto interval = [&](int k) -> const QVector<double> & {
            return sequence[k] ? wavDev : intervalStandard(k, sequence, wavStd, others);
        };
        const double d2 = squaredDistance(interval(1), interval(0));
        const double d3 = squaredDistance(interval(2), interval(0));
        const int choice = d3 > d2 ? 3 : 2;
        correct += choice == position;
    }
    return double(correct) / trials;
}
} // namespace

int main(int argc, char **argv)
{
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4000;
    const quint32 seed = argc > 2 ? quint32(std::strtoul(argv[2], nullptr, 10)) : 1u;
    seedRandom(seed);
    std::printf("# token_cue: %d trials per mode, seed %u, noise carrier, 600 ms at 40000 Hz, "
                "depth 0\n",
                trials, seed);
    const struct
    {
        int mode;
        const char *name;
    } modes[] = {{FrozenStandard, "frozen"}, {NewInEveryInterval, "new"}};
    for (const auto &m : modes) {
        const double pc = idealProportionCorrect(m.mode, trials);
        const double halfWidth = 1.96 * std::sqrt(std::max(pc * (1 - pc), 1e-12) / trials);
        std::printf("noise=%s ideal_pc=%.4f n=%d\n", m.name, pc, trials);
        std::printf("# noise=%s 95%% interval %.4f .. %.4f\n", m.name, pc - halfWidth,
                    pc + halfWidth);
    }
    return 0;
}
