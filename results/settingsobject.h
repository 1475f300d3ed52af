#pragma once

#include "data.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVector>

// The settings object: every setting a run is played with, as settings files,
// run descriptions, block conditions and journals hold it, in the units the
// panel shows (ms, Hz, %). One table in settingsobject.cpp defines each
// setting once (its key, label, control, kind, default and how it maps onto
// Data); everything here is a loop over that table.

// Which files carry a setting.
enum class SettingsScope {
    // Every file with a settings object.
    Files,
    // A journal's header as well: the run's own results folder, file name,
    // "Save data to file" and calibration, which a settings file must not
    // carry to another machine or session.
    Journal,
};

// A row of the table as callers may see it.
struct SettingInfo
{
    QString key;     // below "settings", '.' between levels: "standard.durationMs"
    QString label;   // the panel's label, as messages name it
    QString control; // objectName of the control that shows it; empty for none
    bool optional;   // absent from files of earlier versions: read as the default
    bool written;    // written for the reader's information only, never read back
    SettingsScope scope;
};

// The table, in its order.
QVector<SettingInfo> settingsTable();

// The settings object of `data`. The deviant's values are data's own
// (md[1], fd[1], cf[1]); numbers in panel units carry twelve significant
// digits, which keep every digit typed and read back to the same value.
QJsonObject settingsObject(const Data &data, SettingsScope scope = SettingsScope::Files);

// Reads a settings object into `data`: every setting of the scope, each key
// judged by its kind and the panel's checks (checkPanel, the track's rule).
// What the scope does not carry (for Files: the results folder, "Save data to
// file", the run's state) is left alone. Returns an empty string, or the first
// problem, naming the key as in the file ("settings.standard.durationMs") and
// the panel's label, and the values accepted; `data` is then unchanged.
// Unknown keys are ignored.
QString readSettings(const QJsonObject &settings, Data &data,
                     SettingsScope scope = SettingsScope::Files);

// The settings a run's description reports, as far as they can be read: every
// key that holds a value of its kind is taken (in the units of Data), every
// other keeps data's value; nothing is judged. For showing what was played.
void readSettingsAsWritten(const QJsonObject &settings, Data &data);

// Every setting of the scope from `from` into `to` (nSamples with them), as
// writing and reading them would: a journal's settings put into a run.
void copySettings(const Data &from, Data &to, SettingsScope scope = SettingsScope::Journal);

// The value at a dotted key ("track.targetPercent") of `object`; undefined
// when a level is missing.
QJsonValue valueAt(const QJsonObject &object, const QString &key);
// `object` with `value` at a dotted key, levels created as needed; an
// undefined value removes the key.
void setValueAt(QJsonObject &object, const QString &key, const QJsonValue &value);

// A calibration as files hold it, or null without one: rounded to twelve
// significant digits for the reader, or exact (a journal, whose run goes on
// at the very level it started with).
QJsonValue calibrationValue(const ChainCalibration &calibration, bool rounded = true);
