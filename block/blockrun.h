#pragma once

#include "block.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVector>

// What a block's runs are called and how they are described.

// fileName with "_run01", "_run02", … (index from 1, at least two digits)
// before its ".txt", or at its end without one:
// "SUB001_test001_noise_modulation depth_run03.txt".
QString withRunNumber(const QString &fileName, int index);

// The results file name of a block's run: subject code, session, the
// condition's name made safe for a file name (safeFileStem) and the run's
// place in the block: "P01_test001_AM500_run01.txt".
QString blockRunFileName(const Data &run, const QString &condition, int index);

// The thresholds of the runs of block `blockId` whose descriptions lie in
// `folder`, by their place in the block (from 1), as the Block tab shows them
// ("16.8 %", shownValueText); a run without a threshold (not completed) is
// left out.
QMap<int, QString> describedRunThresholds(const QString &folder, const QString &blockId);

// One id per block: its start time (local, to the second) and eight hex digits
// of `random`, e.g. "20261219-081218-3f9a2c1e".
QString blockId(const QDateTime &started, quint32 random);

// The description's `block` object of run `index` (from 1) of `plan`: `id`,
// `name`, `index`, `of` (planned runs), `condition` (its name), `repetition`,
// `order` (as block files name it) and `sequence` (the condition name of every
// planned run, one per track when interleaved).
QJsonObject blockObject(const Block &block, const QVector<PlannedRun> &plan, const QString &id,
                        int index);

// The description's `interleaving` object of an interleaved track:
// `blockTrials`, the block-wide trial number (from 1) of each of its rows.
QJsonObject interleavingObject(const QVector<int> &blockTrials);

// What the listener reads between runs: "Run 2 of 6 done. Take a break, then
// press "I am ready"."
QString breakText(int done, int of);

// A planned run as the Block tab shows it: "waiting", "running", "done",
// "interrupted".
enum class BlockRunStatus { Waiting, Running, Done, Interrupted };
QString runStatusText(BlockRunStatus status);
