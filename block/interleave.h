#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

// The random draws of a block and the rule that picks an interleaved track.

// What a draw is for: the shuffled order, the track of a trial, or the seed
// of a trial's own draws.
enum class BlockStream { Shuffle = 1, Track = 2, Trial = 3 };

// A uniform 64-bit draw that depends only on the seed, the stream and the
// draw's index (a counter, e.g. the block-wide trial number). Keeping no state
// lets a block rebuilt after an interruption draw on exactly where it stopped,
// and gives the same numbers on every machine.
quint64 blockDraw(quint32 seed, BlockStream stream, quint64 index);

// The draw mapped to 0..n-1 (0 for n below 2).
int drawBelow(quint64 draw, int n);

// The track of the next trial: one at random (by `draw`) among the tracks not
// finished, except that the track of the last mostInRow trials of `history`
// is left out while another track is unfinished, so no track gives more than
// mostInRow trials in a row unless it is the only one left. `history` holds
// the tracks (indices into `finished`) of the trials so far, oldest first;
// only its end is read. -1 when every track is finished. A mostInRow below 1
// is taken as 1.
int pickTrack(const QVector<bool> &finished, const QVector<int> &history, int mostInRow,
              quint64 draw);

// How many trials at the end of `history` are of its last track (0 when it
// is empty).
int trailingRun(const QVector<int> &history);

// The track of every block trial so far, rebuilt from each track's block-wide
// trial numbers (from 1, in each track's order): every number from 1 to the
// total must occur exactly once, counting up within each track. Empty, with
// the problem in *problem, when they do not fit together.
QVector<int> interleavedHistory(const QVector<QVector<int>> &blockTrials, QString *problem);
