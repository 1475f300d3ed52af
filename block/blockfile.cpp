/*
 * Saves a block as JSON and reads it back with each value checked. Writing goes from
 * blockFileObject through blockFileText to writeBlockFile. Reading goes from readBlockFile, which
 * deals with the file and the fallback name, to readBlock, which checks the object's contents.
 * Both readers fill a copy and assign it to the caller's block only after the last check, so a
 * refused file changes nothing.
 */
#include "blockfile.h"

#include "description.h"
#include "settingsfile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSaveFile>

#include <cmath>

namespace {
// A whole number from lo to hi: false for anything else, other numbers too.
bool wholeInRange(const QJsonValue &v, int lo, int hi, int &out)
{
    // A missing key is undefined, not a number, so it is refused here as well.
    if (!v.isDouble())
        return false;
    const double x = v.toDouble();
    // The range is tested before the cast, so int(x) can't overflow. 3.0 passes as 3, while 2.5
    // differs from its floor and fails. `out` is left alone on failure.
    if (std::floor(x) != x || x < lo || x > hi)
        return false;
    out = int(x);
    return true;
}

QString quotedList(const QStringList &items)
{
    QStringList q;
    for (const QString &s : items)
        q << '"' + s + '"';
    return q.join(", ");
}
} // namespace

QJsonObject blockFileObject(const Block &block, const QString &programVersion)
{
    QJsonArray conditions;
    for (const BlockCondition &c : block.conditions)
        conditions.append(QJsonObject{{"name", c.name},
                                      {"repetitions", c.repetitions},
                                      {"settings", settingsObject(c.settings)}});
    QJsonObject root;
    root["program"] = QJsonObject{{"name", "fdmd"}, {"version", programVersion}};
    root["name"] = block.name;
    // Stored as text instead of the enum's number, so blockOrderFromName must recognise the same
    // words on reading.
    root["order"] = blockOrderName(block.order);
    root["mostInRow"] = block.mostInRow;
    root["conditions"] = conditions;
    return root;
}

QByteArray blockFileText(const Block &block, const QString &programVersion)
{
    return QJsonDocument(blockFileObject(block, programVersion)).toJson(QJsonDocument::Indented);
}

QString writeBlockFile(const QString &path, const Block &block, const QString &programVersion)
{
    // QSaveFile writes to a temporary file and puts it in place of `path` on commit(). Returning
    // before that leaves an existing file untouched.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString("%1 cannot be written: %2.").arg(path, f.errorString());
    const QByteArray bytes = blockFileText(block, programVersion);
    // A short write skips commit(), so a truncated block never replaces a good one.
    if (f.write(bytes) != bytes.size() || !f.commit())
        return QString("%1 cannot be written: %2.").arg(path, f.errorString());
    return QString();
}

QString readBlock(const QJsonObject &root, Block &block)
{
    // Starts from the caller's block so that its name survives when the object has none.
    Block read = block;
    const QJsonValue name = root.value("name");
    if (!name.isUndefined()) {
        if (!name.isString() || name.toString().trimmed().isEmpty())
            return QStringLiteral("\"name\" (the block's name) must be text that is not empty.");
        read.name = name.toString().trimmed();
    }
    // An absent or non-text order becomes an empty string, which matches no name and is refused.
    if (!blockOrderFromName(root.value("order").toString(), read.order))
        return QString("\"order\" (Order) must be one of %1.").arg(quotedList(blockOrderNames()));
    if (!wholeInRange(root.value("mostInRow"), kMostInRowMin, kMostInRowMax, read.mostInRow))
        return QString("\"mostInRow\" (Most trials in a row) must be a whole number from %1 to %2.")
            .arg(kMostInRowMin)
            .arg(kMostInRowMax);
    const QJsonValue list = root.value("conditions");
    if (!list.isArray() || list.toArray().isEmpty())
        return QStringLiteral("\"conditions\" must be a list of at least one condition.");

    // The copy still carries the caller's conditions. Without clearing, the file's would be added
    // to them and could clash by name.
    read.conditions.clear();
    const QJsonArray conditions = list.toArray();
    for (int i = 0; i < conditions.size(); ++i) {
        const QString number = QString("Condition %1").arg(i + 1);
        if (!conditions[i].isObject())
            return number + ": must be an object with \"name\", \"repetitions\" and \"settings\".";
        const QJsonObject o = conditions[i].toObject();
        // Declared inside the loop so that each condition's settings are read over fresh defaults,
        // not over those of the condition before.
        BlockCondition c;
        const QJsonValue n = o.value("name");
        if (!n.isString() || n.toString().trimmed().isEmpty())
            return number + ": \"name\" (Condition) must be text that is not empty.";
        c.name = n.toString().trimmed();
        const QString which = QString("%1 \"%2\"").arg(number, c.name);
        // Looks only at the conditions accepted so far and compares trimmed names, so "a" followed
        // by "a " is a duplicate.
        const int same = read.conditionIndex(c.name);
        if (same >= 0)
            return QString("%1: \"name\" (Condition) is already that of condition %2.")
                .arg(which)
                .arg(same + 1);
        if (!wholeInRange(o.value("repetitions"), kRepetitionsMin, kRepetitionsMax, c.repetitions))
            return QString("%1: \"repetitions\" (Repetitions) must be a whole number from %2 to "
                           "%3.")
                .arg(which)
                .arg(kRepetitionsMin)
                .arg(kRepetitionsMax);
        const QJsonValue settings = o.value("settings");
        if (!settings.isObject())
            return which + ": \"settings\" must be the object of a settings file.";
        const QString problem = readSettings(settings.toObject(), c.settings);
        if (!problem.isEmpty())
            return QString("%1: %2%3").arg(which, problem, problem.endsWith('.') ? "" : ".");
        read.conditions.append(c);
    }
    block = read;
    return QString();
}

QString readBlockFile(const QString &path, Block &block)
{
    // A block of a few dozen conditions is some 100 kB; anything far larger
    // is not a block file.
    QJsonDocument doc;
    // 16 << 20 is 16,777,216 bytes, or 16 MiB.
    const QString unreadable = readJsonFile(path, 16 << 20, doc);
    if (!unreadable.isEmpty())
        return unreadable;
    // Tested ahead of readBlock so that some other JSON file is named as such, instead of being
    // faulted for its missing order.
    if (!doc.isObject() || !doc.object().contains("conditions"))
        return QString("%1 holds no \"conditions\": it is not a block file.").arg(path);
    Block read = block;
    // Must come before readBlock, which keeps the name it is handed when the key is absent.
    // completeBaseName drops only the last suffix: "day1.v2.json" gives "day1.v2".
    if (!doc.object().contains("name"))
        read.name = QFileInfo(path).completeBaseName();
    const QString problem = readBlock(doc.object(), read);
    if (!problem.isEmpty())
        return QString("%1: %2").arg(path, problem);
    block = read;
    return QString();
}
