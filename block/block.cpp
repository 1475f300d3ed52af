/*
 * Turns a block of conditions into the runs to be played and into the data each run starts from.
 * Conditions are kept apart by name, so adding and checking them both rest on the name lookup, and
 * a saved run order is a list of names that can be turned back into a plan. A plan holds condition
 * indexes and repetition numbers, so it fits only the block it was made from, with its conditions
 * in the same order. Problems are reported as text, and an empty string means there is none.
 */
#include "block.h"
#include "calibrationchoice.h"

#include "description.h"
#include "interleave.h"
#include "settingsfile.h"
#include "staircase.h"

#include <QHash>

// A name's position is the numeric value of its BlockOrder, since the two functions below cast
// between them; reordering this list changes what a stored name means.
QStringList blockOrderNames()
{
    return {QStringLiteral("as listed"), QStringLiteral("shuffled"), QStringLiteral("interleaved")};
}

QString blockOrderName(BlockOrder order)
{
    return blockOrderNames().value(int(order));
}

// An unknown name returns false and leaves order as it was.
bool blockOrderFromName(const QString &name, BlockOrder &order)
{
    const int i = blockOrderNames().indexOf(name);
    if (i < 0)
        return false;
    order = BlockOrder(i);
    return true;
}

int Block::plannedRuns() const
{
    int n = 0;
    for (const BlockCondition &c : conditions)
        n += c.repetitions;
    return n;
}

int Block::conditionIndex(const QString &name) const
{
    for (int i = 0; i < conditions.size(); ++i)
        if (conditions[i].name == name)
            return i;
    return -1;
}

QString conditionBaseName(const Data &settings)
{
    return settings.soundTypes.value(settings.soundType) + '_' +
           settings.mainParameters.value(settings.mainParameter);
}

namespace {
// The condition at index except does not count, so it can keep its own name; a negative except
// leaves nothing out.
bool taken(const Block &block, const QString &name, int except)
{
    const int i = block.conditionIndex(name);
    return i >= 0 && i != except;
}
} // namespace

QString uniqueConditionName(const Block &block, const QString &wanted, int except)
{
    QString base = wanted.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("condition");
    if (!taken(block, base, except))
        return base;
    // With "a" and "a 2" in the block, a wanted "a" becomes "a 3".
    for (int n = 2;; ++n) {
        const QString name = base + ' ' + QString::number(n);
        if (!taken(block, name, except))
            return name;
    }
}

int addCondition(Block &block, const Data &settings)
{
    BlockCondition c;
    c.name = uniqueConditionName(block, conditionBaseName(settings));
    c.settings = settings;
    block.conditions.append(c);
    return block.conditions.size() - 1;
}

// The lookup finds the first holder of a name, so of two conditions sharing one, the later is
// reported.
QString conditionNameProblem(const Block &block, int index, const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("A condition needs a name.");
    const int other = block.conditionIndex(name.trimmed());
    if (other >= 0 && other != index)
        return QString("The name \"%1\" is already that of condition %2.")
            .arg(name.trimmed())
            .arg(other + 1);
    return QString();
}

QString blockProblem(const Block &block)
{
    if (block.conditions.isEmpty())
        return QStringLiteral("The block has no condition.");
    if (block.mostInRow < kMostInRowMin || block.mostInRow > kMostInRowMax)
        return QString("Most trials in a row must be from %1 to %2.")
            .arg(kMostInRowMin)
            .arg(kMostInRowMax);
    for (int i = 0; i < block.conditions.size(); ++i) {
        const BlockCondition &c = block.conditions[i];
        const QString which = QString("Condition %1 \"%2\"").arg(i + 1).arg(c.name);
        const QString name = conditionNameProblem(block, i, c.name);
        if (!name.isEmpty())
            return QString("Condition %1: %2").arg(i + 1).arg(name);
        if (c.repetitions < kRepetitionsMin || c.repetitions > kRepetitionsMax)
            return QString("%1: Repetitions must be from %2 to %3.")
                .arg(which)
                .arg(kRepetitionsMin)
                .arg(kRepetitionsMax);
        // Checked as a settings file is: the same keys, choices and ranges.
        Data probe = c.settings;
        // probe only receives the values read back; the block itself stays unchanged.
        const QString settings = readSettings(settingsObject(c.settings), probe);
        if (!settings.isEmpty())
            return QString("%1: %2%3").arg(which, settings, settings.endsWith('.') ? "" : ".");
    }
    return QString();
}

QVector<PlannedRun> planRuns(const Block &block, quint32 seed)
{
    QVector<PlannedRun> plan;
    for (int c = 0; c < block.conditions.size(); ++c)
        for (int r = 1; r <= block.conditions[c].repetitions; ++r)
            plan.append({c, r});
    // An interleaved block gets the listed plan too; only Shuffled uses the seed here.
    if (block.order != BlockOrder::Shuffled)
        return plan;
    // Fisher-Yates with the block's own draws, so that the order follows
    // from the seed alone.
    for (int i = plan.size() - 1; i > 0; --i)
        std::swap(plan[i],
                  plan[drawBelow(blockDraw(seed, BlockStream::Shuffle, quint64(i)), i + 1)]);
    // The shuffle moved the repetition numbers along with the runs, so they are counted again in
    // playing order: (0,2), (1,1), (0,1) becomes (0,1), (1,1), (0,2).
    QHash<int, int> played;
    for (PlannedRun &run : plan)
        run.repetition = ++played[run.condition];
    return plan;
}

QStringList sequenceNames(const Block &block, const QVector<PlannedRun> &plan)
{
    QStringList names;
    for (const PlannedRun &run : plan)
        names << block.conditions.value(run.condition).name;
    return names;
}

// All or nothing: any mismatch gives an empty plan, and problem, if not null, gets the reason, or
// an empty string on success.
QVector<PlannedRun> planFromNames(const Block &block, const QStringList &names, QString *problem)
{
    QVector<PlannedRun> plan;
    QHash<int, int> played;
    QString why;
    for (const QString &name : names) {
        const int c = block.conditionIndex(name);
        if (c < 0) {
            why = QString("The recorded order names \"%1\", which is no condition of the block.")
                      .arg(name);
            break;
        }
        const int r = ++played[c];
        if (r > block.conditions[c].repetitions) {
            why = QString("The recorded order has \"%1\" more often than its %2 repetitions.")
                      .arg(name)
                      .arg(block.conditions[c].repetitions);
            break;
        }
        plan.append({c, r});
    }
    // No condition can exceed its repetitions by now, so an equal total means that none falls
    // short either.
    if (why.isEmpty() && plan.size() != block.plannedRuns())
        why = QString("The recorded order has %1 runs; the block plans %2.")
                  .arg(plan.size())
                  .arg(block.plannedRuns());
    if (problem)
        *problem = why;
    return why.isEmpty() ? plan : QVector<PlannedRun>();
}

// The condition supplies the settings, the panel the session, output and saving fields, and the
// run's progress starts from zero.
Data conditionRunData(const Block &block, int condition, const Data &panel)
{
    Data d = block.conditions.value(condition).settings;
    d.subCode = panel.subCode;
    d.sesType = panel.sesType;
    d.sesNum = panel.sesNum;
    d.outputDevice = panel.outputDevice;
    d.ear = panel.ear;
    // A condition's carrier takes its own calibration from the chain's points.
    d.calibration = panel.calibration.measured()
                        ? calibrationFor(panel.calibration, d.soundType == 1, d.cf.value(0))
                        : panel.calibration;
    d.filePath = panel.filePath;
    d.saveDataToFile = panel.saveDataToFile;

    // The threshold cannot use more reversals than the run has: 8 asked of 6 becomes 6.
    d.nReversalsToCalc = qMin(d.nReversalsToCalc, d.nReversals);
    d.nTrials = 0;
    d.records.clear();
    d.reversalCount = 0;
    d.reversalValues = QVector<double>(d.nReversals, 0.0);
    d.stepDirection = -1;
    d.stimPosition = 0;
    d.threshold = 0.0;
    d.reactionTime = 0.0;
    // Without the reset, md and fd start at the values stored in the condition.
    if (d.resetMdFd)
        resetDeviantStart(d.mainParameter, d.md, d.fd, d.cf);
    return d;
}
