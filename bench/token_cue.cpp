// How much a noise carrier's own sample gives the deviant away, in every
// interval layout. Trials are built with the program's stimulus builder at a
// modulation depth of 0, so that the deviant differs from the standards in
// nothing but its noise. An ideal observer compares each answerable interval
// with the standard it heard on the trial before, sample by sample, and picks
// whichever differs most (sum of squared differences).
//
// With a frozen standard every standard is the same sample, so the observer
// is always right: the cue exists. With noise new in every interval it can
// only guess: 1 / the number of answerable intervals.
//
// Usage: token_cue [trials per layout and mode, default 4000] [seed, default 1]
// Output, one line per layout and noise mode:
//   intervals=<4|3|3any|2> noise=<frozen|new> ideal_pc=<proportion correct>
//   chance=<1 / alternatives> n=<trials>
// Lines starting with '#' give the set-up and a 95 % interval.

#include "deviantposition.h"
#include "intervallayout.h"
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

// Proportion of trials on which the observer found the deviant in `layout`.
// As in a run: a full build first, then one build before every further
// trial, and the deviant's place drawn after each build from the same
// source. The observer knows the standard only as heard: it compares each
// answerable interval with the previous trial's first standard interval and
// picks the one that differs most (ties, and the first trial, by a draw).
double idealProportionCorrect(int noiseMode, const IntervalLayout &layout, int trials)
{
    const StimulusSettings s = unmodulated(noiseMode);
    const RandomSource random = [] { return qrand(); };
    QVector<double> time, wavStd, wavDev, reference;
    QVector<QVector<double>> others;
    int correct = 0;
    for (int t = 0; t < trials; ++t) {
        buildStimuli(s, t == 0, random, &time, &wavStd, &wavDev, &others);
        const int position = drawDeviantPosition(layout, randomInteger);
        const QVector<bool> sequence = deviantSequence(layout.count, position);
        // What playback sends for interval k.
        const auto interval = [&](int k) -> const QVector<double> & {
            return sequence[k] ? wavDev : intervalStandard(k, sequence, wavStd, others);
        };
        QVector<int> best;
        double most = -1.0;
        for (int p : layout.positions) {
            const double d =
                reference.isEmpty() ? 0.0 : squaredDistance(interval(p - 1), reference);
            if (d > most)
                best = {p}, most = d;
            else if (d == most)
                best.append(p);
        }
        const int choice = best[randomInteger(0, best.size() - 1)];
        correct += choice == position;
        reference = interval(sequence.indexOf(false));
    }
    return double(correct) / trials;
}
} // namespace

int main(int argc, char **argv)
{
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4000;
    const quint32 seed = argc > 2 ? quint32(std::strtoul(argv[2], nullptr, 10)) : 1u;
    seedRandom(seed);
    std::printf("# token_cue: %d trials per layout and mode, seed %u, noise carrier, 600 ms at "
                "40000 Hz, depth 0\n",
                trials, seed);
    const struct
    {
        int mode;
        const char *name;
    } modes[] = {{FrozenStandard, "frozen"}, {NewInEveryInterval, "new"}};
    const QStringList keys = intervalLayoutKeys();
    for (int l = 0; l < keys.size(); ++l) {
        const IntervalLayout layout = intervalLayouts()[l];
        for (const auto &m : modes) {
            const double pc = idealProportionCorrect(m.mode, layout, trials);
            const double halfWidth = 1.96 * std::sqrt(std::max(pc * (1 - pc), 1e-12) / trials);
            std::printf("intervals=%s noise=%s ideal_pc=%.4f chance=%.3f n=%d\n",
                        qPrintable(keys[l]), m.name, pc, chanceRate(layout), trials);
            std::printf("# intervals=%s noise=%s 95%% interval %.4f .. %.4f\n", qPrintable(keys[l]),
                        m.name, pc - halfWidth, pc + halfWidth);
        }
    }
    return 0;
}
