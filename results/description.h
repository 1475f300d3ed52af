#pragma once

#include "data.h"
#include "settingsobject.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

// The description written beside every results file: a JSON object that says
// which program, settings, sound device and random seed produced the file,
// and what the run found. Values are in the units the panel shows (ms, Hz, %).

// What the description needs that Data does not hold.
struct DescriptionRun
{
    QString programVersion; // e.g. "0.6.2"
    QDateTime started;      // "I am ready" of the run's first part
    QDateTime finished;     // when the results file was written
    bool completed = false; // the track reached the set number of reversals
    QString device;         // audio output device
    int sampleRate = 0;     // of the audio format in use, Hz
    quint32 seed = 0;       // of the shared random source
    int resumed = 0;        // times the run was resumed after an interruption
    QString resultsFile;    // the results file's name, without its folder
    // What a finished run's trials say beyond its reversal mean (the fit, the
    // interval bias); written as the description's `analysis` when not empty.
    QJsonObject analysis;
    // A block's run: the description's `block` object, and for an
    // interleaved track its `interleaving`; each written when not empty.
    QJsonObject block;
    QJsonObject interleaving;
    // The check of what was played (`playback`): its source and counts, or
    // why the run was not checked; written when not empty.
    QJsonObject playback;
};

// The description's bytes (indented JSON, UTF-8). The deviant's settings are
// its values at the run's start: the adapted value is taken from the first
// record (the current value when there is none). threshold is data.threshold
// in the shown unit (x 100 in % for mainParameter 1, x cf[0] in Hz for 0), to
// the six significant digits the listener window shows; null when the run is
// not completed. meanReactionTimeMs likewise, null without trials.
// reversalValues are the reversalCount values collected, in the shown unit
// with the six decimals of the results file.
QByteArray descriptionText(const Data &data, const DescriptionRun &run);

// The description's path for a results file: the same folder and name with
// the extension ".json" in place of the last one ("a/x.txt" -> "a/x.json",
// "a/x" -> "a/x.json"). A results file that is itself named *.json gets
// "<name>.description.json", so the two never coincide.
QString descriptionPath(const QString &resultsPath);

// Writes descriptionText beside resultsPath, atomically; an empty string on
// success, otherwise the reason.
QString writeDescriptionFile(const QString &resultsPath, const Data &data,
                             const DescriptionRun &run);
