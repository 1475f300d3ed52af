/*
 * Records a block's place in its sequence as JSON, restores it, and derives trial seeds and a
 * status line. The journal object embeds the whole block file, so readJournalBlock can rebuild the
 * block first and then check the recorded order against it.
 */
#include "blockjournal.h"

#include "blockfile.h"
#include "blockrun.h"
#include "interleave.h"

#include <QJsonArray>

QJsonObject journalBlockObject(const BlockPlace &place, const QString &programVersion)
{
    QJsonObject o = blockObject(place.block, place.plan, place.id, place.index);
    // A signed 64-bit value holds the full quint32 range, and a JSON double represents it exactly.
    o["seed"] = qint64(place.seed);
    o["file"] = blockFileObject(place.block, programVersion);
    return o;
}

QString readJournalBlock(const QJsonObject &object, BlockPlace &place)
{
    BlockPlace read;
    const QString problem = readBlock(object.value("file").toObject(), read.block);
    if (!problem.isEmpty())
        return problem;
    QStringList names;
    // An entry that isn't text becomes an empty name, which planFromNames refuses because
    // readBlock admits no empty names.
    for (const QJsonValue &v : object.value("sequence").toArray())
        names << v.toString();
    QString planProblem;
    read.plan = planFromNames(read.block, names, &planProblem);
    if (read.plan.isEmpty())
        return planProblem.isEmpty() ? QString("the block's sequence is empty") : planProblem;
    const double seed = object.value("seed").toDouble(-1);
    // The range tests come first because converting an out-of-range double to quint32 is
    // undefined. The last test rejects fractions: 1.5 converts to 1.
    if (seed < 0 || seed > 4294967295.0 || seed != double(quint32(seed)))
        return "the block's seed is missing or invalid";
    read.seed = quint32(seed);
    read.index = object.value("index").toInt(0);
    // The index counts from 1, so the plan's size is itself valid.
    if (read.index < 1 || read.index > read.plan.size())
        return "the block's index is out of range";
    read.id = object.value("id").toString();
    if (read.id.isEmpty())
        return "the block's id is missing";
    place = read;
    return QString();
}

quint32 blockTrialSeed(quint32 seed, int index, int trial)
{
    // Index fills the upper 32 bits and trial the lower, so no two pairs share a counter: index 2,
    // trial 5 gives 8589934597.
    return quint32(blockDraw(seed, BlockStream::Trial, (quint64(index) << 32) | quint32(trial)));
}

QString blockPlaceText(const QJsonObject &object)
{
    const int of = object.value("sequence").toArray().size();
    const bool tracks = object.value("order").toString() == "interleaved";
    return QString("Block \"%1\": %2 %3 of %4 (%5).")
        .arg(object.value("name").toString(), tracks ? "track" : "run")
        .arg(object.value("index").toInt())
        .arg(of)
        .arg(object.value("condition").toString());
}
