/*
 * Turns settings into JSON and back by walking one table, kRows, whose rows pair a dotted key with
 * its kind, its writer and, unless the key is only written, its reader. Reading looks up each key,
 * judges its kind, collects the value in a Reading, judges the values together and converts the
 * panel's units into Data last. The caller's Data is assigned only at the end of read(), so a
 * refused object leaves it unchanged. copySettings() and readSettingsAsWritten() use the same path
 * with the joint judgement left out.
 */
#include "settingsobject.h"

#include "panelcheck.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <climits>
#include <cmath>

namespace {
// What a key holds, and so how it is judged when read.
enum class Kind {
    Number,
    NumberOrNull,
    // JSON has one number type, so 3 and 3.0 both pass and 3.5 does not; see isWhole().
    Whole,
    Text,
    Flag,
    // Stored as the choice's text but kept in Data as its index, so reordering a list of choices
    // does not change what a file means.
    Choice,
    Numbers,     // a list of numbers, at least one
    Layout,      // an interval layout object
    Calibration, // a calibration object or null
    Written,     // for the reader of the file only
};

// The panel's numbers as the file gives them (the panel's units), judged by
// checkPanel, and the rest of the settings straight into a Data.
struct Reading
{
    // Filled only by the row readers; convert() moves it into data once all rows are read.
    PanelValues panel;
    // Starts as a copy of the caller's Data, so fields that no row reads come through unchanged.
    Data data;
};

// One setting's full description. A row of any kind but Written needs a read function, because
// read() calls it without a test, and a Choice row needs choices, because judge() does the same.
struct Row
{
    // A dot opens a nested object: "track.values" is the key "values" inside "track".
    const char *key;
    Kind kind;
    // Shown in the problem texts beside the key; empty for Written rows, which are never judged
    // when read.
    const char *label;
    // Empty where the setting has no control named here, as with levelDbSpl.
    const char *control;
    // Whether read() may fill in the default when the key is absent, instead of refusing the
    // object.
    bool optional;
    SettingsScope scope;
    // Gives the value in the file's units. It also supplies the default of an absent optional key,
    // called on a fresh Data, so its result must pass the row's own judge().
    QJsonValue (*write)(const Data &);
    // Takes the judged value (for a choice, its index) into the reading.
    void (*read)(Reading &, const QJsonValue &, int choice) = nullptr;
    QStringList (*choices)(const Data &) = nullptr;
};

using R = Reading;
using V = QJsonValue;
using D = Data;
constexpr bool kSince062 = true; // keys a description of 0.6.1 may lack
// An absent key of such a row makes read() fail with "is missing".
constexpr bool kAlways = false;
constexpr SettingsScope kFiles = SettingsScope::Files;
constexpr SettingsScope kJournal = SettingsScope::Journal;

// Values converted to the shown unit carry binary noise (0.6 s x 1000);
// twelve significant digits keep every digit typed in the panel, and reading
// divides back to the very double the panel gave.
double clean(double v)
{
    // For example, 0.07 * 100 gives 7.000000000000001, which twelve digits print as "7"; convert()
    // then divides 7 / 100 and has 0.07 again.
    return QString::number(v, 'g', 12).toDouble();
}

QJsonValue layoutValue(const D &d)
{
    return intervalLayoutObject(d.intervals);
}

QJsonValue constantValues(const D &d)
{
    // These numbers have no unit to convert, so the reader of "track.values" appends them as they
    // stand.
    QJsonArray a;
    for (double v : d.track.constantValues)
        a.append(clean(v));
    return a;
}

QStringList levelUnits(const D &)
{
    // The order is fixed by the code that tests levelUnit == 1 for dB SPL; the index of each text
    // is what Data holds.
    return {"dB FS", "dB SPL"};
}

QStringList methods(const D &)
{
    // Reading casts the index in this list to TrackMethod and writing looks the name up by
    // int(method), so the order of the names must follow the enum's values.
    return trackMethodNames();
}

// Builds the calibration from a value that judge() has accepted, so the required keys are there
// unless it is null. A null becomes an empty object: the texts come out empty, toneHz is 0 and
// dbSplFullScaleSine keeps the value a new ChainCalibration has.
ChainCalibration readCalibration(const QJsonValue &v)
{
    ChainCalibration c;
    const QJsonObject o = v.toObject();
    c.device = o.value("device").toString();
    c.ear = o.value("ear").toString();
    c.dbSplFullScaleSine = o.value("dbSplFullScaleSine").toDouble(c.dbSplFullScaleSine);
    c.toneHz = o.value("toneHz").toDouble();
    c.date = o.value("date").toString();
    // An absent "signal" and "tone" both give false, which matches calibrationValue(): it writes
    // the key for a noise only.
    c.noise = o.value("signal").toString() == QLatin1String("noise");
    for (const QJsonValue p : o.value("interpolatedFrom").toArray()) {
        CalibrationPoint point;
        point.toneHz = p["toneHz"].toDouble();
        point.dbSplFullScaleSine = p["dbSplFullScaleSine"].toDouble(point.dbSplFullScaleSine);
        point.date = p["date"].toString();
        c.interpolatedFrom.append(point);
    }
    return c;
}

// The keys a calibration has beyond its one measured point's: how it was
// made, when it is not one measured tone.
bool calibrationExtrasOk(const QJsonObject &c)
{
    // Absent is allowed, but a null is not: null is a value of its own and equals neither text.
    const QJsonValue signal = c.value("signal");
    if (!signal.isUndefined() && signal != QJsonValue("noise") && signal != QJsonValue("tone"))
        return false;
    const QJsonValue from = c.value("interpolatedFrom");
    if (from.isUndefined())
        return true;
    // An interpolation has exactly two source points. An empty list is refused as well;
    // calibrationValue() leaves the key out instead of writing one.
    if (!from.isArray() || from.toArray().size() != 2)
        return false;
    for (const QJsonValue p : from.toArray())
        if (!p["toneHz"].isDouble() || !p["dbSplFullScaleSine"].isDouble() || !p["date"].isString())
            return false;
    return true;
}

// One row per setting, in the panel's order. A setting of a later version is
// one row here (optional: files without it play its default) and its control.
// Defaults are those of Data: an optional key that is absent reads as
// write(Data()).
const Row kRows[] = {
    {"sessionType", Kind::Choice, "Session type", "comboBoxSesType", kAlways, kFiles,
     [](const D &d) { return V(d.sesTypes.value(d.sesType)); },
     [](R &r, const V &, int i) { r.data.sesType = i; }, [](const D &d) { return d.sesTypes; }},
    {"soundType", Kind::Choice, "Sound type", "comboBoxSoundType", kAlways, kFiles,
     [](const D &d) { return V(d.soundTypes.value(d.soundType)); },
     [](R &r, const V &, int i) { r.data.soundType = i; },
     [](const D &d) { return d.soundTypes; }},
    {"mainParameter", Kind::Choice, "Main parameter", "comboBoxMainParameter", kAlways, kFiles,
     [](const D &d) { return V(d.mainParameters.value(d.mainParameter)); },
     [](R &r, const V &, int i) { r.data.mainParameter = i; },
     [](const D &d) { return d.mainParameters; }},
    {"standard.carrierFrequencyHz", Kind::Number, "Carrier frequency (Hz) of the standard",
     "lineEditCfStd", kAlways, kFiles, [](const D &d) { return V(clean(d.cf.value(0))); },
     [](R &r, const V &v, int) { r.panel.cfStd = v.toDouble(); }},
    {"standard.modulationFrequencyHz", Kind::Number, "Modulation frequency (Hz) of the standard",
     "lineEditFmStd", kAlways, kFiles, [](const D &d) { return V(clean(d.fm.value(0))); },
     [](R &r, const V &v, int) { r.panel.fmStd = v.toDouble(); }},
    {"standard.modulationDepthPercent", Kind::Number, "Modulation depth (%) of the standard",
     "lineEditMdStd", kAlways, kFiles, [](const D &d) { return V(clean(d.md.value(0) * 100)); },
     [](R &r, const V &v, int) { r.panel.mdStdPercent = v.toDouble(); }},
    {"standard.frequencyDifferenceHz", Kind::Number, "Frequency difference (Hz) of the standard",
     "lineEditFdStd", kAlways, kFiles,
     [](const D &d) { return V(clean(d.fd.value(0) * d.cf.value(0))); },
     [](R &r, const V &v, int) { r.panel.fdStdHz = v.toDouble(); }},
    {"standard.durationMs", Kind::Number, "Duration (ms) of the standard", "lineEditDurStd",
     kAlways, kFiles, [](const D &d) { return V(clean(d.dur.value(0) * 1000)); },
     [](R &r, const V &v, int) { r.panel.durStdMs = v.toDouble(); }},
    {"standard.amplitude", Kind::Written, "", "", kAlways, kFiles,
     [](const D &d) { return V(clean(d.amp.value(0))); }},
    {"standard.carrierPhaseDeg", Kind::Written, "", "", kAlways, kFiles,
     [](const D &d) { return V(clean(d.cfPhaseDeg.value(0))); }},
    {"standard.modulationPhaseDeg", Kind::Written, "", "", kAlways, kFiles,
     [](const D &d) { return V(clean(d.fmPhaseDeg.value(0))); }},
    {"deviant.carrierFrequencyHz", Kind::Number, "Carrier frequency (Hz) of the deviant",
     "lineEditCfDev", kAlways, kFiles, [](const D &d) { return V(clean(d.cf.value(1))); },
     [](R &r, const V &v, int) { r.panel.cfDev = v.toDouble(); }},
    {"deviant.modulationFrequencyHz", Kind::Number, "Modulation frequency (Hz) of the deviant",
     "lineEditFmDev", kAlways, kFiles, [](const D &d) { return V(clean(d.fm.value(1))); },
     [](R &r, const V &v, int) { r.panel.fmDev = v.toDouble(); }},
    {"deviant.modulationDepthPercent", Kind::Number, "Modulation depth (%) of the deviant",
     "lineEditMdDev", kAlways, kFiles, [](const D &d) { return V(clean(d.md.value(1) * 100)); },
     [](R &r, const V &v, int) { r.panel.mdDevPercent = v.toDouble(); }},
    {"deviant.frequencyDifferenceHz", Kind::Number, "Frequency difference (Hz) of the deviant",
     "lineEditFdDev", kAlways, kFiles,
     [](const D &d) { return V(clean(d.fd.value(1) * d.cf.value(0))); },
     [](R &r, const V &v, int) { r.panel.fdDevHz = v.toDouble(); }},
    {"deviant.durationMs", Kind::Number, "Duration (ms) of the deviant", "lineEditDurDev", kAlways,
     kFiles, [](const D &d) { return V(clean(d.dur.value(1) * 1000)); },
     [](R &r, const V &v, int) { r.panel.durDevMs = v.toDouble(); }},
    {"deviant.amplitude", Kind::Written, "", "", kAlways, kFiles,
     [](const D &d) { return V(clean(d.amp.value(1))); }},
    {"deviant.carrierPhaseDeg", Kind::Written, "", "", kAlways, kFiles,
     [](const D &d) { return V(clean(d.cfPhaseDeg.value(1))); }},
    {"deviant.modulationPhaseDeg", Kind::Written, "", "", kAlways, kFiles,
     [](const D &d) { return V(clean(d.fmPhaseDeg.value(1))); }},
    {"reversals", Kind::Whole, "Number of reversals", "lineEditNReversals", kAlways, kFiles,
     [](const D &d) { return V(d.nReversals); },
     [](R &r, const V &v, int) { r.panel.nReversals = v.toInt(); }},
    {"reversalsToCalculate", Kind::Whole, "Reversals to calculate", "lineEditNReversalsToCalc",
     kAlways, kFiles, [](const D &d) { return V(d.nReversalsToCalc); },
     [](R &r, const V &v, int) { r.panel.nReversalsToCalc = v.toInt(); }},
    {"silentIntervalMs", Kind::Number, "Silent interval (ms)", "lineEditSilentInterval", kAlways,
     kFiles, [](const D &d) { return V(clean(d.silentInterval * 1000)); },
     [](R &r, const V &v, int) { r.panel.silentIntervalMs = v.toDouble(); }},
    {"samplingRateHz", Kind::Number, "Sampling rate", "lineEditFs", kAlways, kFiles,
     [](const D &d) { return V(clean(d.fs)); },
     [](R &r, const V &v, int) { r.panel.fs = v.toDouble(); }},
    {"subjectCode", Kind::Text, "Subject code", "lineEditSubCode", kAlways, kFiles,
     [](const D &d) { return V(d.subCode); },
     [](R &r, const V &v, int) { r.data.subCode = v.toString(); }},
    {"sessionNumber", Kind::Whole, "Session", "lineEditSesNum", kAlways, kFiles,
     [](const D &d) { return V(d.sesNum); },
     [](R &r, const V &v, int) { r.data.sesNum = v.toInt(); }},
    {"nSamples", Kind::Written, "", "", kAlways, kFiles,
     [](const D &d) { return V(QJsonArray{d.nSamples.value(0), d.nSamples.value(1)}); }},
    {"resetMdFd", Kind::Flag, "Reset md/fd", "checkBoxResetMdFd", kAlways, kFiles,
     [](const D &d) { return V(d.resetMdFd); },
     [](R &r, const V &v, int) { r.data.resetMdFd = r.panel.resetMdFd = v.toBool(); }},
    {"noise", Kind::Choice, "Noise", "comboBoxNoise", kAlways, kFiles,
     [](const D &d) { return V(d.noiseModes.value(d.noiseMode)); },
     [](R &r, const V &, int i) { r.data.noiseMode = i; },
     [](const D &d) { return d.noiseModes; }},
    {"rampsMs", Kind::Number, "Ramps (ms)", "lineEditRamps", kAlways, kFiles,
     [](const D &d) { return V(clean(d.rampDur * 1000)); },
     [](R &r, const V &v, int) { r.panel.rampsMs = v.toDouble(); }},
    {"levelDbFs", Kind::Number, "Level (dB FS)", "lineEditLevel", kAlways, kFiles,
     [](const D &d) { return V(clean(d.levelDbFs)); },
     [](R &r, const V &v, int) { r.panel.levelDbFs = v.toDouble(); }},
    {"normalizePeak", Kind::Written, "", "", kAlways, kFiles,
     [](const D &d) { return V(d.normalizePeak); }},
    {"equalizeRms", Kind::Written, "", "", kAlways, kFiles,
     [](const D &d) { return V(d.equalizeRms); }},
    {"output", Kind::Text, "Output", "comboBoxOutput", kSince062, kFiles,
     [](const D &d) { return V(d.outputDevice); },
     [](R &r, const V &v, int) { r.data.outputDevice = v.toString(); }},
    {"ear", Kind::Choice, "Ear", "comboBoxEar", kSince062, kFiles,
     [](const D &d) { return V(d.ears.value(d.ear, d.ears.value(0))); },
     [](R &r, const V &, int i) { r.data.ear = i; }, [](const D &d) { return d.ears; }},
    {"levelUnit", Kind::Choice, "Level", "comboBoxLevelUnit", kSince062, kFiles,
     [](const D &d) { return V(levelUnits(d).value(d.levelUnit)); },
     [](R &r, const V &, int i) { r.panel.levelUnit = i; }, levelUnits},
    // Null in dB FS; in dB SPL a null cannot pass the level's range.
    {"levelDbSpl", Kind::NumberOrNull, "Level (dB SPL)", "", kSince062, kFiles,
     [](const D &d) { return d.levelUnit == 1 ? V(clean(d.levelDbSpl)) : V(QJsonValue::Null); },
     [](R &r, const V &v, int) {
         // NaN stands for null in the panel's values. convert() copies this level only when the
         // unit is dB SPL, so in dB FS the NaN does not reach Data.
         r.panel.levelDbSpl = v.isNull() ? std::nan("") : v.toDouble();
     }},
    {"feedback", Kind::Choice, "Feedback", "comboBoxFeedback", kSince062, kFiles,
     [](const D &d) { return V(d.feedbackModes.value(d.feedback)); },
     [](R &r, const V &, int i) { r.data.feedback = i; },
     [](const D &d) { return d.feedbackModes; }},
    {"listenerScreen", Kind::Text, "Listener screen", "comboBoxListenerScreen", kSince062, kFiles,
     [](const D &d) { return V(d.listenerScreen); },
     [](R &r, const V &v, int) { r.data.listenerScreen = v.toString(); }},
    {"fullScreen", Kind::Flag, "Full screen", "checkBoxFullScreen", kSince062, kFiles,
     [](const D &d) { return V(d.fullScreen); },
     [](R &r, const V &v, int) { r.data.fullScreen = v.toBool(); }},
    {"showResult", Kind::Flag, "Show the result to the listener", "checkBoxShowResult", kSince062,
     kFiles, [](const D &d) { return V(d.showResult); },
     [](R &r, const V &v, int) { r.data.showResult = v.toBool(); }},
    {"instructions", Kind::Text, "Instructions", "lineEditInstructions", kSince062, kFiles,
     [](const D &d) { return V(d.instructions); },
     [](R &r, const V &v, int) { r.data.instructions = v.toString(); }},
    {"intervals", Kind::Layout, "Intervals", "comboBoxIntervals", kSince062, kFiles, layoutValue,
     [](R &r, const V &v, int) { readIntervalLayout(v, r.data.intervals); }},
    {"method", Kind::Choice, "Method", "comboBoxMethod", kSince062, kFiles,
     [](const D &d) { return V(trackMethodNames().value(int(d.track.method))); },
     [](R &r, const V &, int i) { r.data.track.method = TrackMethod(i); }, methods},
    {"track.targetPercent", Kind::Number, "Target (% correct)", "lineEditTrackTarget",
     kSince062, kFiles, [](const D &d) { return V(d.track.targetPercent); },
     [](R &r, const V &v, int) { r.data.track.targetPercent = v.toDouble(); }},
    {"track.stepDownDb", Kind::Number, "Steps (dB) before the second reversal",
     "lineEditTrackStep", kSince062, kFiles, [](const D &d) { return V(d.track.stepDownDb); },
     [](R &r, const V &v, int) { r.data.track.stepDownDb = v.toDouble(); }},
    {"track.stepDownFineDb", Kind::Number, "Steps (dB) from the second reversal",
     "lineEditTrackStepFine", kSince062, kFiles,
     [](const D &d) { return V(d.track.stepDownFineDb); },
     [](R &r, const V &v, int) { r.data.track.stepDownFineDb = v.toDouble(); }},
    {"track.trialLimit", Kind::Whole, "Stop after trials", "lineEditTrackTrialLimit", kSince062,
     kFiles, [](const D &d) { return V(d.track.trialLimit); },
     [](R &r, const V &v, int) { r.data.track.trialLimit = v.toInt(); }},
    {"track.correctInRow", Kind::Whole, "Correct in a row to step down", "lineEditCorrectInRow",
     kSince062, kFiles, [](const D &d) { return V(d.track.correctInRow); },
     [](R &r, const V &v, int) { r.data.track.correctInRow = v.toInt(); }},
    {"track.values", Kind::Numbers, "Values", "lineEditConstantValues", kSince062, kFiles,
     constantValues,
     [](R &r, const V &v, int) {
         // The reading began as a copy of the caller's Data, so without this the file's values
         // would be added after the old ones.
         r.data.track.constantValues.clear();
         for (const QJsonValue &x : v.toArray())
             r.data.track.constantValues.append(x.toDouble());
     }},
    {"track.presentations", Kind::Whole, "Presentations of each", "lineEditPresentations",
     kSince062, kFiles, [](const D &d) { return V(d.track.presentations); },
     [](R &r, const V &v, int) { r.data.track.presentations = v.toInt(); }},
    {"checkPlayback", Kind::Flag, "Check what was played", "checkBoxCheckPlayback", kSince062,
     kFiles, [](const D &d) { return V(d.checkPlayback); },
     [](R &r, const V &v, int) { r.data.checkPlayback = v.toBool(); }},
    {"checkThrough", Kind::Choice, "Check through", "comboBoxCheckThrough", kSince062, kFiles,
     [](const D &d) { return V(d.checkSources.value(d.checkThrough)); },
     [](R &r, const V &, int i) { r.data.checkThrough = i; },
     [](const D &d) { return d.checkSources; }},
    {"checkInput", Kind::Text, "Input", "comboBoxCheckInput", kSince062, kFiles,
     [](const D &d) { return V(d.checkInput); },
     [](R &r, const V &v, int) { r.data.checkInput = v.toString(); }},
    {"repeatTrialsNotPlayedAsBuilt", Kind::Flag, "Repeat trials not played as built",
     "checkBoxRepeatNotPlayedAsBuilt", kSince062, kFiles,
     [](const D &d) { return V(d.repeatNotPlayedAsBuilt); },
     [](R &r, const V &v, int) { r.data.repeatNotPlayedAsBuilt = v.toBool(); }},
    // The run's own, in journals only.
    {"resultsFolder", Kind::Text, "Results folder", "lineEditFilePath", kAlways, kJournal,
     [](const D &d) { return V(d.filePath); },
     [](R &r, const V &v, int) { r.data.filePath = v.toString(); }},
    {"fileName", Kind::Text, "File name", "", kAlways, kJournal,
     [](const D &d) { return V(d.fileName); },
     [](R &r, const V &v, int) { r.data.fileName = v.toString(); }},
    {"saveDataToFile", Kind::Flag, "Save data to file", "checkBoxSaveData", kAlways, kJournal,
     [](const D &d) { return V(d.saveDataToFile); },
     [](R &r, const V &v, int) { r.data.saveDataToFile = v.toBool(); }},
    {"calibration", Kind::Calibration, "Calibration", "", kAlways, kJournal,
     [](const D &d) { return calibrationValue(d.calibration, false); },
     [](R &r, const V &v, int) { r.data.calibration = readCalibration(v); }},
};

// A journal holds the rows of both scopes, while a settings file holds only those marked Files.
bool inScope(const Row &row, SettingsScope scope)
{
    return row.scope == SettingsScope::Files || scope == SettingsScope::Journal;
}

// Gives, for example, "settings.rampsMs" (Ramps (ms)), so that a message names both the key in the
// file and the label.
QString named(const Row &row)
{
    return QString("\"settings.%1\" (%2)").arg(row.key, row.label);
}

QString quoted(const QString &s)
{
    return '"' + s + '"';
}

QString oneOf(const QStringList &choices)
{
    QStringList q;
    for (const QString &c : choices)
        q << quoted(c);
    return q.join(", ");
}

// The range test matters because the row readers call toInt(), which gives 0 for a number outside
// int. A value that is not a number counts as 0 in x, so isDouble() has to refuse it.
bool isWhole(const QJsonValue &v)
{
    const double x = v.toDouble();
    return v.isDouble() && std::floor(x) == x && x >= INT_MIN && x <= INT_MAX;
}

// Empty, or why `v` cannot be the row's value.
QString judge(const Row &row, const QJsonValue &v, const Data &d, int *choice)
{
    switch (row.kind) {
    case Kind::Number:
        return v.isDouble() ? QString() : named(row) + " must be a number";
    case Kind::NumberOrNull:
        return v.isDouble() || v.isNull() ? QString() : named(row) + " must be a number or null";
    case Kind::Whole:
        return isWhole(v) ? QString() : named(row) + " must be a whole number";
    case Kind::Text:
        return v.isString() ? QString() : named(row) + " must be text";
    case Kind::Flag:
        return v.isBool() ? QString() : named(row) + " must be true or false";
    case Kind::Choice: {
        // The match is exact and respects case: for "levelUnit", "dB SPL" gives 1, while "db spl"
        // gives -1 and a problem that lists the choices.
        const QStringList choices = row.choices(d);
        *choice = v.isString() ? choices.indexOf(v.toString()) : -1;
        return *choice >= 0 ? QString() : named(row) + " must be one of " + oneOf(choices);
    }
    case Kind::Numbers: {
        const QJsonArray a = v.toArray();
        // An empty list has no element to fail the loop, so it must be refused before it.
        bool numbers = v.isArray() && !a.isEmpty();
        for (const QJsonValue &x : a)
            numbers = numbers && x.isDouble();
        return numbers ? QString() : named(row) + " must be a list of numbers";
    }
    case Kind::Layout: {
        // Only a trial reading to see whether the value is a known layout; the row's reader reads
        // it again into the Data.
        IntervalLayout layout;
        if (readIntervalLayout(v, layout))
            return QString();
        QStringList layouts;
        // The layouts are listed as compact JSON, in the form in which the file would hold them.
        for (const IntervalLayout &l : intervalLayouts())
            layouts << QString::fromUtf8(
                QJsonDocument(intervalLayoutObject(l)).toJson(QJsonDocument::Compact));
        return named(row) + " must be one of " + layouts.join(", ");
    }
    case Kind::Calibration: {
        const QJsonObject c = v.toObject();
        // Null passes here even if the level is in dB SPL; that needs two keys at once and is
        // judged in judgeTogether().
        const bool ok =
            v.isNull() ||
            (v.isObject() && c.value("device").isString() && c.value("ear").isString() &&
             c.value("dbSplFullScaleSine").isDouble() && c.value("toneHz").isDouble() &&
             c.value("date").isString() && calibrationExtrasOk(c));
        return ok ? QString() : named(row) + " must be a calibration or null";
    }
    // Not reached from read() or readSettingsAsWritten(), which both skip these rows.
    case Kind::Written:
        break;
    }
    return QString();
}

// The panel's units into Data's, as reading the panel converts them.
void convert(const PanelValues &p, Data &d)
{
    d.fs = p.fs;
    d.cf = {p.cfStd, p.cfDev};
    d.fm = {p.fmStd, p.fmDev};
    d.md = {p.mdStdPercent / 100, p.mdDevPercent / 100};
    // Both differences are kept relative to the standard's carrier, the deviant's too. With cfStd
    // 1000 and fdDevHz 20 this gives 0.02, and the row's writer multiplies by cf[0] to write 20
    // again.
    d.fd = {p.fdStdHz / p.cfStd, p.fdDevHz / p.cfStd};
    d.dur = {p.durStdMs / 1000, p.durDevMs / 1000};
    d.nReversals = p.nReversals;
    d.nReversalsToCalc = p.nReversalsToCalc;
    d.silentInterval = p.silentIntervalMs / 1000;
    d.rampDur = p.rampsMs / 1000;
    d.levelDbFs = p.levelDbFs;
    d.levelUnit = p.levelUnit;
    // In dB FS the SPL level may be the NaN made from a null, so the level that Data already holds
    // is kept.
    if (p.levelUnit == 1)
        d.levelDbSpl = p.levelDbSpl;
    // "nSamples" is written to files but never read back; the counts are worked out anew here,
    // which needs fs and dur set above. The elements are assigned by index, so the list must
    // already hold two.
    for (int i = 0; i < 2; ++i)
        d.nSamples[i] = sampleCount(d.fs, d.dur[i]);
}

// What the settings say together, beyond each key alone. A journal's run
// was judged when it started (by the ranges of its version) and is taken as
// it was played; only what its reading needs is judged.
QString judgeTogether(const Reading &r, SettingsScope scope)
{
    const Data &d = r.data;
    if (scope == SettingsScope::Journal) {
        // A level in dB SPL means nothing without the calibration that ties it to full scale, so a
        // null calibration, fine by itself, is refused here.
        if (r.panel.levelUnit == 1 && !d.calibration.valid())
            return "\"settings.calibration\" (Calibration) is missing for "
                   "\"settings.levelUnit\" \"dB SPL\"";
        return trackRuleProblem(d.track, d.intervals);
    }
    // Tested by index: sound type 1 with main parameter 0 is the one pair refused here. The texts
    // in the message come from the lists in Data.
    if (d.soundType == 1 && d.mainParameter == 0)
        return QString("\"settings.soundType\" \"%1\" cannot be combined with "
                       "\"settings.mainParameter\" \"%2\"")
            .arg(d.soundTypes.value(1), d.mainParameters.value(0));
    // The ranges are checked in the panel's units, before conversion, so a problem speaks of the
    // numbers as the file gives them.
    const QString range = checkPanel(r.panel);
    if (!range.isEmpty())
        return range;
    const QString track = trackRuleProblem(d.track, d.intervals);
    if (!track.isEmpty())
        return "\"settings.track\": " + track;
    return QString();
}

// Shared by the three public ways of reading. Rows are taken in table order and the first problem
// ends the reading, so a message names one key at a time. Without judgeRanges the kinds are still
// judged, but not the ranges or combinations.
QString read(const QJsonObject &settings, Data &data, SettingsScope scope, bool judgeRanges)
{
    // The source of defaults is a new Data and not the caller's, so an absent optional key resets
    // the setting instead of keeping what was there.
    const Data defaults;
    Reading r{PanelValues(), data};
    for (const Row &row : kRows) {
        if (row.kind == Kind::Written || !inScope(row, scope))
            continue;
        // Undefined means absent, and null is a value: a null "levelDbSpl" is read as null, while
        // an absent one takes the default.
        QJsonValue v = valueAt(settings, row.key);
        if (v.isUndefined()) {
            if (!row.optional)
                return QString("the key %1 is missing").arg(named(row));
            // The default goes through judge() like a value from the file, which is also how a
            // choice's default text becomes its index.
            v = row.write(defaults);
        }
        // Stays -1 for rows that are not choices; their readers ignore it.
        int choice = -1;
        const QString problem = judge(row, v, data, &choice);
        if (!problem.isEmpty())
            return problem;
        row.read(r, v, choice);
    }
    if (judgeRanges) {
        const QString problem = judgeTogether(r, scope);
        if (!problem.isEmpty())
            return problem;
    }
    // Must come after judgeTogether(), since it divides by the standard's carrier, which
    // checkPanel() has had the chance to refuse until then.
    convert(r.panel, r.data);
    // The only assignment to the caller's Data, made when nothing can fail any more.
    data = r.data;
    return QString();
}
} // namespace

// The table without its functions, for code that needs to know which settings exist but not how
// they are read or written.
QVector<SettingInfo> settingsTable()
{
    QVector<SettingInfo> rows;
    for (const Row &row : kRows)
        rows.append(
            {row.key, row.label, row.control, row.optional, row.kind == Kind::Written, row.scope});
    return rows;
}

// Unlike read(), this takes in the Written rows too, so the object holds a few keys, such as
// "nSamples", that reading it back passes over.
QJsonObject settingsObject(const Data &data, SettingsScope scope)
{
    QJsonObject settings;
    for (const Row &row : kRows)
        if (inScope(row, scope))
            setValueAt(settings, row.key, row.write(data));
    return settings;
}

// Reads what it can: a key that is absent or of the wrong kind keeps the value `data` has, where
// readSettings() would take the default or refuse the whole object.
void readSettingsAsWritten(const QJsonObject &settings, Data &data)
{
    // data's own settings object, each key the description holds a value of
    // its kind for put in its place, read back unjudged: no second list of
    // the panel's fields.
    QJsonObject merged = settingsObject(data);
    for (const Row &row : kRows) {
        // Journal rows are left out because `merged` was made in the Files scope, and the read
        // below uses that scope too.
        if (row.kind == Kind::Written || row.scope != SettingsScope::Files)
            continue;
        const QJsonValue v = valueAt(settings, row.key);
        int choice = -1;
        if (!v.isUndefined() && judge(row, v, data, &choice).isEmpty())
            setValueAt(merged, row.key, v);
    }
    // False leaves out judgeTogether(), so a value of the right kind is taken even if it is out of
    // today's range.
    read(merged, data, SettingsScope::Files, false);
}

QString readSettings(const QJsonObject &settings, Data &data, SettingsScope scope)
{
    return read(settings, data, scope, true);
}

// Copies by writing `from` as JSON and reading it into `to`, so only what the rows in scope cover
// is carried over. Other fields of `to` stay, and its sample counts are worked out anew.
void copySettings(const Data &from, Data &to, SettingsScope scope)
{
    // Judged already when `from` was read; a journal of an earlier version
    // may hold values that today's ranges refuse, and its run goes on.
    const QString problem = read(settingsObject(from, scope), to, scope, false);
    // `to` is unchanged in this case, since read() assigns only on success.
    if (!problem.isEmpty())
        qWarning().noquote() << "Settings not copied:" << problem;
}

// Follows the key one level at a time: "track.values" steps into "track" and then takes "values".
// A key without a dot takes a single step.
QJsonValue valueAt(const QJsonObject &object, const QString &key)
{
    QJsonValue v = object;
    for (const QString &level : key.split('.')) {
        // A number or text in the middle of the path has no keys below it, so the result is the
        // same as for an absent key.
        if (!v.isObject())
            return QJsonValue(QJsonValue::Undefined);
        v = v.toObject().value(level);
    }
    return v;
}

// Sets a dotted key by calling itself on the part after the first dot, creating the objects on the
// way. An undefined value removes the key, so valueAt() then finds it absent.
void setValueAt(QJsonObject &object, const QString &key, const QJsonValue &value)
{
    const int dot = key.indexOf('.');
    if (dot < 0) {
        if (value.isUndefined())
            object.remove(key);
        else
            object[key] = value;
        return;
    }
    const QString first = key.left(dot);
    // If the outer key is absent or holds something other than an object, this starts from an
    // empty one, which then replaces it.
    QJsonObject inner = object.value(first).toObject();
    setValueAt(inner, key.mid(dot + 1), value);
    // `inner` is a copy, so the change is lost unless it is put back; the keys beside the changed
    // one were copied along and survive.
    object[first] = inner;
}

// Gives null for a calibration that is not valid, which readCalibration() turns into a newly made
// one. The calibration row passes false for `rounded`, so a journal keeps the numbers as they were
// measured or computed.
QJsonValue calibrationValue(const ChainCalibration &c, bool rounded)
{
    if (!c.valid())
        return QJsonValue(QJsonValue::Null);
    const auto number = [rounded](double v) { return rounded ? clean(v) : v; };
    QJsonObject o{{"device", c.device},
                  {"ear", c.ear},
                  {"dbSplFullScaleSine", number(c.dbSplFullScaleSine)},
                  {"toneHz", number(c.toneHz)},
                  {"date", c.date}};
    // One measured tone is written as it always was; a noise or an
    // interpolated calibration says so.
    if (c.noise)
        o["signal"] = "noise";
    // Left out when there are no source points, because calibrationExtrasOk() accepts an absent
    // key but not an empty list.
    if (!c.interpolatedFrom.isEmpty()) {
        QJsonArray from;
        for (const CalibrationPoint &p : c.interpolatedFrom)
            from.append(QJsonObject{{"toneHz", number(p.toneHz)},
                                    {"dbSplFullScaleSine", number(p.dbSplFullScaleSine)},
                                    {"date", p.date}});
        o["interpolatedFrom"] = from;
    }
    return o;
}
