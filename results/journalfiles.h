#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Where journals live and what they are called.

// The subject code made safe as part of a file name: ASCII letters, digits,
// '-' and '_' are kept, every other character becomes '_', at most 64
// characters; "run" when nothing is left.
QString safeFileStem(const QString &subCode);

// "<safe subject code>_<yyyyMMdd-HHmmss>.jsonl", the start in its own time.
QString journalFileName(const QString &subCode, const QDateTime &started);

// folder + "/" + journalFileName, with "-2", "-3", ... before the extension
// when a file of that name exists already.
QString newJournalPath(const QString &folder, const QString &subCode, const QDateTime &started);

// The program's journal folder: AppDataLocation + "/runs".
QString journalFolder();

// The journals (*.jsonl) in folder, full paths, oldest first by change time.
QStringList listJournals(const QString &folder);

// Removes a journal; an empty string on success (or when it is gone already),
// otherwise the reason.
QString removeJournal(const QString &path);
