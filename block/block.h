#pragma once

#include "data.h"

#include <QString>
#include <QStringList>
#include <QVector>

// A block of runs: several conditions, each a full set of panel settings run
// one or more times, in the order the experimenter chose. Plain values and
// functions of them; the Block tab and the run sequencing build on these.

enum class BlockOrder {
    AsListed,   // each condition's repetitions one after another, as listed
    Shuffled,   // every planned run in an order drawn from the block's seed
    Interleaved // every repetition of every condition a track of one session
};

// The orders as the Block tab and block files name them: "as listed",
// "shuffled", "interleaved", in the enum's order.
QStringList blockOrderNames();
QString blockOrderName(BlockOrder order);
// The order named `name`; false, leaving `order` alone, for any other text.
bool blockOrderFromName(const QString &name, BlockOrder &order);

constexpr int kRepetitionsMin = 1;
constexpr int kRepetitionsMax = 20;
constexpr int kMostInRowMin = 1;
constexpr int kMostInRowMax = 10;
constexpr int kMostInRowDefault = 3;

struct BlockCondition
{
    QString name;        // unique within its block
    int repetitions = 1; // kRepetitionsMin..kRepetitionsMax
    // The condition's settings as a settings file holds them (see
    // settingsfile.h); the block's own settings (subject, session, output,
    // ear, results folder, "Save data to file") are taken from the panel
    // when it runs (conditionRunData).
    Data settings;
};

struct Block
{
    QString name = QStringLiteral("block");
    QVector<BlockCondition> conditions;
    BlockOrder order = BlockOrder::AsListed;
    // Interleaved tracks: at most this many trials in a row from one track
    // while another track is unfinished.
    int mostInRow = kMostInRowDefault;

    // Runs (or, interleaved, tracks) planned: the sum of the repetitions.
    int plannedRuns() const;
    // The index of the condition named `name`, -1 if none is.
    int conditionIndex(const QString &name) const;
};

// A condition's default name: the part of the results file name that does not
// name the subject or the session, "<sound type>_<main parameter>", e.g.
// "noise_modulation depth".
QString conditionBaseName(const Data &settings);

// `wanted` (trimmed) when no condition but the one at `except` has that name,
// else the name with " 2", " 3", … added, the first that is free. An empty
// `wanted` stands for "condition".
QString uniqueConditionName(const Block &block, const QString &wanted, int except = -1);

// Appends a condition of `settings`, repeated once, under its free default
// name. Returns its index.
int addCondition(Block &block, const Data &settings);

// Empty when condition `index` may be renamed to `name`, otherwise why not
// (empty, or the name of another condition).
QString conditionNameProblem(const Block &block, int index, const QString &name);

// Empty when the block can run, otherwise its first problem: no condition, a
// repetition count or "Most trials in a row" out of range, two conditions of
// one name, or a condition whose settings do not pass the checks a settings
// file passes, named by its number and name.
QString blockProblem(const Block &block);

// One planned run (or interleaved track): which condition, and which of its
// repetitions (from 1, counted in the order the runs are played).
struct PlannedRun
{
    int condition = 0;
    int repetition = 1;
    bool operator==(const PlannedRun &o) const
    {
        return condition == o.condition && repetition == o.repetition;
    }
    bool operator!=(const PlannedRun &o) const { return !(*this == o); }
};

// The block's runs in the order they are played. As listed and interleaved:
// condition by condition as listed, each one's repetitions in turn (for
// interleaved these are the tracks, numbered so). Shuffled: the same runs in
// an order drawn from `seed` alone (the same seed gives the same order on
// every machine); repetitions count up in the order played. The seed is not
// used by the other orders.
QVector<PlannedRun> planRuns(const Block &block, quint32 seed);

// The plan as the condition names of its runs, one per run: how it is
// recorded.
QStringList sequenceNames(const Block &block, const QVector<PlannedRun> &plan);

// The plan recorded as `names`, rebuilt against `block`: every name must be a
// condition of the block, each as often as its repetitions. Empty, with the
// problem in *problem, when the names do not fit the block.
QVector<PlannedRun> planFromNames(const Block &block, const QStringList &names,
                                  QString *problem = nullptr);

// The Data a run of condition `condition` starts from: the condition's
// settings with the block's own taken from `panel` (subject code, session type
// and number, output, ear and its calibration, results folder, "Save data to
// file"), no trials yet, and the deviant at its start values when the
// condition resets them ("Reset md/fd"), as "Go" prepares a run.
Data conditionRunData(const Block &block, int condition, const Data &panel);
