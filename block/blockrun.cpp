/*
 * Names the files of a block's runs, builds the JSON objects that describe a run's place in its
 * block, and words the texts shown about runs. The functions keep no state: the results depend on
 * the arguments, and for the thresholds also on the description files in a folder. What
 * blockObject writes under "id" and "index" is what describedRunThresholds later looks for, so the
 * keys must stay the same in both. Run places count from 1 throughout.
 */
#include "blockrun.h"

#include "journalfiles.h"
#include "resultsfile.h"
#include "runprogress.h"
#include "settingsfile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

QString withRunNumber(const QString &fileName, int index)
{
    // Two digits are a minimum: 3 gives "_run03", 100 gives "_run100".
    const QString run = QString("_run%1").arg(index, 2, 10, QChar('0'));
    // The comparison is case-sensitive, so a name ending in ".TXT" gets the number after its
    // extension.
    if (fileName.endsWith(".txt"))
        return fileName.left(fileName.size() - 4) + run + ".txt";
    return fileName + run;
}

QString blockRunFileName(const Data &run, const QString &condition, int index)
{
    // Two conditions may share a sound type and main parameter (two
    // carriers): the condition's own name tells their files apart.
    const QString session =
        run.sesTypes.value(run.sesType) + QString("%1").arg(run.sesNum, 3, 10, QChar('0'));
    return withRunNumber(run.subCode + "_" + session + "_" + safeFileStem(condition) + ".txt",
                         index);
}

QMap<int, QString> describedRunThresholds(const QString &folder, const QString &blockId)
{
    QMap<int, QString> thresholds;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({"*.json"}, QDir::Files)) {
        QJsonDocument doc;
        // A description is a few kB; a far larger file is none.
        if (!readJsonFile(dir.filePath(name), 1 << 20, doc).isEmpty())
            continue;
        const QJsonObject d = doc.object();
        const QJsonObject block = d.value("block").toObject();
        const QJsonValue threshold = d.value("threshold");
        // Both tests are needed: other blocks may share the folder, and a threshold that is absent
        // or null is not a double.
        if (block.value("id").toString() != blockId || !threshold.isDouble())
            continue;
        // Keyed by place, so if two descriptions give the same index the one listed later replaces
        // the earlier. Thresholds in Hz are shown with 0 as the last argument, others with 1.
        thresholds[block.value("index").toInt()] = shownValueText(
            threshold.toDouble(), d.value("thresholdUnit").toString() == "Hz" ? 0 : 1);
    }
    return thresholds;
}

QString blockId(const QDateTime &started, quint32 random)
{
    return started.toString("yyyyMMdd-HHmmss") + '-' + QString("%1").arg(random, 8, 16, QChar('0'));
}

QJsonObject blockObject(const Block &block, const QVector<PlannedRun> &plan, const QString &id,
                        int index)
{
    // The index counts from 1, the plan from 0. Outside the plan, value() gives a default
    // PlannedRun, that is condition 0, repetition 1, instead of failing.
    const PlannedRun run = plan.value(index - 1);
    return QJsonObject{{"id", id},
                       {"name", block.name},
                       {"index", index},
                       {"of", plan.size()},
                       {"condition", block.conditions.value(run.condition).name},
                       {"repetition", run.repetition},
                       {"order", blockOrderName(block.order)},
                       {"sequence", QJsonArray::fromStringList(sequenceNames(block, plan))}};
}

QJsonObject interleavingObject(const QVector<int> &blockTrials)
{
    QJsonArray trials;
    for (int t : blockTrials)
        trials.append(t);
    return QJsonObject{{"blockTrials", trials}};
}

QString breakText(int done, int of)
{
    return QString("Run %1 of %2 done. Take a break, then press \"I am ready\".").arg(done).arg(of);
}

QString runStatusText(BlockRunStatus status)
{
    switch (status) {
    case BlockRunStatus::Waiting:
        return QStringLiteral("waiting");
    case BlockRunStatus::Running:
        return QStringLiteral("running");
    case BlockRunStatus::Done:
        return QStringLiteral("done");
    case BlockRunStatus::Interrupted:
        return QStringLiteral("interrupted");
    }
    // Reached only by a value outside the enum; without a default case, compilers can warn when a
    // new status is not handled.
    return QString();
}
