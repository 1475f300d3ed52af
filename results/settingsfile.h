#pragma once

#include "data.h"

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

// Reads a `settings` object into `data`: the panel's settings (choices,
// stimuli, track, subject code and session, "Reset md/fd", noise, ramps,
// level) and the optional keys of later versions (`output`, `ear`; absent
// means the default). Everything else in `data` (the results folder, "Save
// data to file", the run's state) is left alone. Returns an empty string, or
// the first problem (a key missing, of the wrong type, a choice that does not
// exist, a value out of the panel's ranges as checkPanel judges them), naming
// the key as in the file ("settings.standard.durationMs") and as the panel's
// label, and the accepted values; `data` is then unchanged. Unknown keys are
// ignored.
QString readSettings(const QJsonObject &settings, Data &data);

// Reads the settings of a settings file or of a run's description (its
// `settings`) at `path` into `data`, as readSettings. The problem names the
// file: it may not be readable, not JSON, or hold no `settings` object.
QString readSettingsFile(const QString &path, Data &data);

// The JSON document of the file at `path`, read up to maxBytes (so that a far
// larger file is not taken for one): empty on success, else a sentence
// naming the path and why it cannot be read or is not JSON.
QString readJsonFile(const QString &path, qint64 maxBytes, QJsonDocument &doc);
