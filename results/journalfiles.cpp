/*
 * Names, lists and deletes journal files. A new path is built from the cleaned subject code and
 * the start time, then numbered until no file has that name; nothing is created here.
 */
#include "journalfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString safeFileStem(const QString &subCode)
{
    QString stem;
    // Cutting comes first, and each UTF-16 unit gives one character, so the stem never exceeds 64.
    // "S 1/é" becomes "S_1__".
    for (const QChar c : subCode.left(64)) {
        const ushort u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                          (u >= '0' && u <= '9') || u == '-' || u == '_';
        stem += keep ? c : QChar('_');
    }
    // Only underscores would say nothing; no characters would give a bare
    // time stamp.
    if (stem.count('_') == stem.size())
        return "run";
    return stem;
}

QString journalFileName(const QString &subCode, const QDateTime &started)
{
    return safeFileStem(subCode) + "_" + started.toString("yyyyMMdd-HHmmss") + ".jsonl";
}

QString newJournalPath(const QString &folder, const QString &subCode, const QDateTime &started)
{
    const QString name = journalFileName(subCode, started);
    QString path = folder + "/" + name;
    const QString base = path.left(path.size() - int(qstrlen(".jsonl")));
    // A second run with the same stem and second gets "-2", the next "-3".
    for (int k = 2; QFileInfo::exists(path); ++k)
        path = QString("%1-%2.jsonl").arg(base).arg(k);
    return path;
}

QString journalFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/runs";
}

QStringList listJournals(const QString &folder)
{
    QDir dir(folder);
    QStringList paths;
    // QDir::Time alone sorts newest first; Reversed turns that round.
    for (const QString &name : dir.entryList({"*.jsonl"}, QDir::Files, QDir::Time | QDir::Reversed))
        paths << dir.filePath(name);
    return paths;
}

QString removeJournal(const QString &path)
{
    // A file already gone counts as success, so removing twice is harmless.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QString();
    QFile f(path);
    if (!f.remove())
        return QString("cannot remove %1: %2").arg(path, f.errorString());
    return QString();
}
