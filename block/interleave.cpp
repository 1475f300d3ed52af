/*
 * Derives a block's random choices from a seed and a counter instead of a running generator, and
 * applies the limit on repeated tracks. pickTrack() turns a draw into a track, and
 * interleavedHistory() rebuilds the kind of history it reads from the tracks' stored trial
 * numbers.
 */
#include "interleave.h"

namespace {
// splitmix64's finaliser: every input bit reaches every output bit.
quint64 mix(quint64 z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
} // namespace

quint64 blockDraw(quint32 seed, BlockStream stream, quint64 index)
{
    // The stream takes the low 8 bits, so its values must stay below 256 to keep clear of the
    // seed: seed 5 and Track give 1280 ^ 2 = 1282.
    const quint64 key = mix((quint64(seed) << 8) ^ quint64(stream));
    return mix(key + (index + 1) * 0x9e3779b97f4a7c15ULL);
}

int drawBelow(quint64 draw, int n)
{
    if (n < 2)
        return 0;
    // The high bits times n: no modulo bias worth the name for n this small.
    return int(((draw >> 32) * quint64(n)) >> 32);
}

int trailingRun(const QVector<int> &history)
{
    int run = 0;
    for (int i = history.size() - 1; i >= 0 && history[i] == history.last(); --i)
        ++run;
    return run;
}

int pickTrack(const QVector<bool> &finished, const QVector<int> &history, int mostInRow,
              quint64 draw)
{
    QVector<int> open;
    for (int t = 0; t < finished.size(); ++t)
        if (!finished[t])
            open.append(t);
    if (open.isEmpty())
        return -1;
    // With mostInRow 2, history {0, 1, 1} leaves track 1 out; if that track has finished,
    // removeOne() finds nothing to remove.
    if (open.size() > 1 && !history.isEmpty() && trailingRun(history) >= qMax(1, mostInRow))
        open.removeOne(history.last());
    return open[drawBelow(draw, open.size())];
}

QVector<int> interleavedHistory(const QVector<QVector<int>> &blockTrials, QString *problem)
{
    int total = 0;
    for (const QVector<int> &track : blockTrials)
        total += track.size();
    QVector<int> history(total, -1);
    for (int t = 0; t < blockTrials.size(); ++t) {
        int before = 0;
        for (int n : blockTrials[t]) {
            // Distinct numbers within 1 to total, as many as total, must fill every slot: {1, 3}
            // and {2} give {0, 1, 0}.
            if (n <= before || n > total || history[n - 1] != -1) {
                if (problem)
                    *problem = QString("trial %1 of track %2 does not fit the block's trials")
                                   .arg(n)
                                   .arg(t + 1);
                return {};
            }
            history[n - 1] = t;
            before = n;
        }
    }
    return history;
}
