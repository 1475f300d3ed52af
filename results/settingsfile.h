#pragma once

#include "data.h"
#include "settingsobject.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Settings files: the panel's settings as JSON, in the same `settings` object
// (keys and units) as a run's description, so that a description can be
// loaded as a settings file too.

// {"program": {"name": "fdmd", "version": programVersion}, "settings":
// settingsObject(data)} as indented UTF-8 JSON.
QByteArray settingsFileText(const Data &data, const QString &programVersion);

// Reads the settings of a settings file or of a run's description (its
// `settings`) at `path` into `data`, as readSettings (settingsobject.h). The problem names the
// file: it may not be readable, not JSON, or hold no `settings` object.
QString readSettingsFile(const QString &path, Data &data);

// The JSON document of the file at `path`, read up to maxBytes (so that a far
// larger file is not taken for one): empty on success, else a sentence
// naming the path and why it cannot be read or is not JSON.
QString readJsonFile(const QString &path, qint64 maxBytes, QJsonDocument &doc);
