#pragma once

#include "block.h"

#include <QJsonObject>
#include <QString>
#include <QVector>

// What a block's run journal holds of its block, so that the journal alone
// rebuilds the block after a crash: the description's `block` object (id,
// place, planned sequence), the block's seed, and the block file's object.

struct BlockPlace
{
    Block block;
    QVector<PlannedRun> plan;
    QString id;
    quint32 seed = 0;
    int index = 1; // the run's (or the track's) place in the plan, from 1
};

// The journal header's `block` for run `index` of the plan.
QJsonObject journalBlockObject(const BlockPlace &place, const QString &programVersion);

// Reads a journal header's `block` into *place; the problem, *place
// unchanged, when it does not rebuild a block whose plan fits its conditions.
QString readJournalBlock(const QJsonObject &object, BlockPlace &place);

// The seed of the shared random source for trial `trial` (from 1) of run
// `index`: every trial's draws (the deviant's interval, the noise) follow
// from the block's seed and the trial's place alone, so that a block resumed
// after a crash plays the very trials it would have played.
quint32 blockTrialSeed(quint32 seed, int index, int trial);

// For the "Interrupted run" box: "Block \"b\": run 3 of 6 (f1k 2)."
QString blockPlaceText(const QJsonObject &object);
