#pragma once

#include "data.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// Results file name: subject code, "_", session type and session number (at
// least three digits, zero-padded, never cut), "_", sound type, "_", main
// parameter, ".txt". Example: "SUB001_test001_noise_modulation depth.txt".
QString resultsFileName(const QString &subCode, const QString &sesType, int sesNum,
                        const QString &soundType, const QString &mainParameter);

// The results file's bytes: a header line and one line per record, fields
// separated by TAB, every line ending in CR LF. The value is written in Hz
// (parameterValue * cf0) for mainParameter 0 and in % for 1, with 6 decimals;
// the reaction time in ms with at most 6 significant digits ("812",
// "1e+06"). Empty for no records and for any other mainParameter.
QByteArray resultsText(const QVector<Record> &records, int mainParameter, double cf0);

// Writes bytes to path, creating missing folders. The file is replaced only
// once everything has been written, so a failure leaves an existing file
// whole. Returns an empty string on success, otherwise the reason (for the
// log).
QString writeResultsFile(const QString &path, const QByteArray &bytes);

// A name for a new results file in `folder` that replaces nothing: fileName
// itself when neither it nor its description exists there, else the name
// with "_2", "_3", … before its ".txt" (or at its end, without one).
QString freeResultsFileName(const QString &folder, const QString &fileName);

// `folder` when it exists, else its nearest parent that does (the root at
// worst); an empty folder gives the home folder.
QString nearestExistingFolder(const QString &folder);
