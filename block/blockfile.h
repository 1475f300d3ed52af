#pragma once

#include "block.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Block files: a block saved whole, so that the file alone sets up the
// session again. JSON:
//
//   {
//       "program": {"name": "fdmd", "version": "0.6.2"},
//       "name": "block",
//       "order": "shuffled",
//       "mostInRow": 3,
//       "conditions": [
//           {"name": "noise_modulation depth", "repetitions": 2, "settings": {...}},
//           ...
//       ]
//   }
//
// where each `settings` is the very object of a settings file (and of a run's
// description).

// The block file's object, and its bytes, indented UTF-8 JSON.
QJsonObject blockFileObject(const Block &block, const QString &programVersion);
QByteArray blockFileText(const Block &block, const QString &programVersion);

// Writes blockFileText to `path`, replacing it as a whole or not at all. An
// empty string on success, otherwise the reason, naming the path.
QString writeBlockFile(const QString &path, const Block &block, const QString &programVersion);

// Reads a block file's object into `block`: "order", "mostInRow" (1 to 10),
// and at least one condition, each with a "name" (text, not empty, unique),
// "repetitions" (1 to 20) and "settings" as a settings file holds them. The
// name is optional (absent: `block` keeps its own). An empty string on
// success; otherwise the first problem, naming the condition (its number and
// name) and the key, and `block` is unchanged.
QString readBlock(const QJsonObject &root, Block &block);

// Reads the block file at `path` as readBlock, the block named after the file
// when the file names none. The problem begins with the path: the file may
// not be readable, not JSON, or not a block file.
QString readBlockFile(const QString &path, Block &block);
