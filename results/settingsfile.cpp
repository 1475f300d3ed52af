/*
 * Writes the settings as JSON and reads them back, from a settings file or from a run's
 * description. readSettingsFile parses the file and hands its "settings" object to readSettings,
 * which walks the table kKeys: at() finds each value, judge() checks its type and the row's apply
 * stores it in a Loaded. Checks that span several keys follow, then the change of units, and last
 * a single assignment to the caller's Data, so a failure leaves that as it was. Problems are
 * returned as text, and an empty string means success.
 */
#include "settingsfile.h"

#include "description.h"
#include "panelcheck.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>

#include <climits>
#include <cmath>

namespace {
// What a key of the settings object must hold.
enum class Kind { Number, Whole, Text, Flag, Choice, NumberOrNull };

// The panel's numbers as the file gives them (the panel's units), judged by
// checkPanel, and the rest of the settings straight into a Data.
struct Loaded
{
    PanelValues panel;
    Data data;
};

struct SettingsKey
{
    const char *key; // path below "settings", '.' between levels
    Kind kind;
    const char *label; // as the panel labels it
    // Optional keys came with later versions: absent, they take `fallback`.
    bool optional;
    // Goes through judge() like a value from the file, so it must fit the row's kind, and for a
    // choice be one of the listed texts.
    QJsonValue fallback;
    // A function and not a fixed list, because most choices are read from the Data being filled.
    // The position in the list is what gets stored, so the order matters.
    QStringList (*choices)(const Data &); // Kind::Choice only
    // Takes the checked value (and for a choice its index) into `to`.
    void (*apply)(Loaded &to, const QJsonValue &value, int choice);
};

using L = Loaded;
using V = QJsonValue;

// Fills the `choices` slot of rows that are not a Choice; judge() does not call it for them.
QStringList noChoices(const Data &)
{
    return {};
}

// One row per key; a key of a later version is one row here and one line
// where the panel shows it.
const SettingsKey kKeys[] = {
    {"sessionType", Kind::Choice, "Session type", false, V(),
     [](const Data &d) { return d.sesTypes; }, [](L &l, const V &, int i) { l.data.sesType = i; }},
    {"soundType", Kind::Choice, "Sound type", false, V(),
     [](const Data &d) { return d.soundTypes; },
     [](L &l, const V &, int i) { l.data.soundType = i; }},
    {"mainParameter", Kind::Choice, "Main parameter", false, V(),
     [](const Data &d) { return d.mainParameters; },
     [](L &l, const V &, int i) { l.data.mainParameter = i; }},
    {"standard.carrierFrequencyHz", Kind::Number, "Carrier frequency (Hz) of the standard", false,
     V(), noChoices, [](L &l, const V &v, int) { l.panel.cfStd = v.toDouble(); }},
    {"standard.modulationFrequencyHz", Kind::Number, "Modulation frequency (Hz) of the standard",
     false, V(), noChoices, [](L &l, const V &v, int) { l.panel.fmStd = v.toDouble(); }},
    {"standard.modulationDepthPercent", Kind::Number, "Modulation depth (%) of the standard", false,
     V(), noChoices, [](L &l, const V &v, int) { l.panel.mdStdPercent = v.toDouble(); }},
    {"standard.frequencyDifferenceHz", Kind::Number, "Frequency difference (Hz) of the standard",
     false, V(), noChoices, [](L &l, const V &v, int) { l.panel.fdStdHz = v.toDouble(); }},
    {"standard.durationMs", Kind::Number, "Duration (ms) of the standard", false, V(), noChoices,
     [](L &l, const V &v, int) { l.panel.durStdMs = v.toDouble(); }},
    {"deviant.carrierFrequencyHz", Kind::Number, "Carrier frequency (Hz) of the deviant", false,
     V(), noChoices, [](L &l, const V &v, int) { l.panel.cfDev = v.toDouble(); }},
    {"deviant.modulationFrequencyHz", Kind::Number, "Modulation frequency (Hz) of the deviant",
     false, V(), noChoices, [](L &l, const V &v, int) { l.panel.fmDev = v.toDouble(); }},
    {"deviant.modulationDepthPercent", Kind::Number, "Modulation depth (%) of the deviant", false,
     V(), noChoices, [](L &l, const V &v, int) { l.panel.mdDevPercent = v.toDouble(); }},
    {"deviant.frequencyDifferenceHz", Kind::Number, "Frequency difference (Hz) of the deviant",
     false, V(), noChoices, [](L &l, const V &v, int) { l.panel.fdDevHz = v.toDouble(); }},
    {"deviant.durationMs", Kind::Number, "Duration (ms) of the deviant", false, V(), noChoices,
     [](L &l, const V &v, int) { l.panel.durDevMs = v.toDouble(); }},
    {"reversals", Kind::Whole, "Number of reversals", false, V(), noChoices,
     [](L &l, const V &v, int) { l.panel.nReversals = v.toInt(); }},
    {"reversalsToCalculate", Kind::Whole, "Reversals to calculate", false, V(), noChoices,
     [](L &l, const V &v, int) { l.panel.nReversalsToCalc = v.toInt(); }},
    {"silentIntervalMs", Kind::Number, "Silent interval (ms)", false, V(), noChoices,
     [](L &l, const V &v, int) { l.panel.silentIntervalMs = v.toDouble(); }},
    {"samplingRateHz", Kind::Number, "Sampling rate", false, V(), noChoices,
     [](L &l, const V &v, int) { l.panel.fs = v.toDouble(); }},
    {"subjectCode", Kind::Text, "Subject code", false, V(), noChoices,
     [](L &l, const V &v, int) { l.data.subCode = v.toString(); }},
    {"sessionNumber", Kind::Whole, "Session", false, V(), noChoices,
     [](L &l, const V &v, int) { l.data.sesNum = v.toInt(); }},
    {"resetMdFd", Kind::Flag, "Reset md/fd", false, V(), noChoices,
     [](L &l, const V &v, int) { l.data.resetMdFd = l.panel.resetMdFd = v.toBool(); }},
    {"noise", Kind::Choice, "Noise", false, V(), [](const Data &d) { return d.noiseModes; },
     [](L &l, const V &, int i) { l.data.noiseMode = i; }},
    {"rampsMs", Kind::Number, "Ramps (ms)", false, V(), noChoices,
     [](L &l, const V &v, int) { l.panel.rampsMs = v.toDouble(); }},
    {"levelDbFs", Kind::Number, "Level (dB FS)", false, V(), noChoices,
     [](L &l, const V &v, int) { l.panel.levelDbFs = v.toDouble(); }},
    // Keys of later versions: descriptions written before them lack them.
    {"output", Kind::Text, "Output", true, V("system default"), noChoices,
     [](L &l, const V &v, int) { l.data.outputDevice = v.toString(); }},
    {"ear", Kind::Choice, "Ear", true, V("both"), [](const Data &d) { return d.ears; },
     [](L &l, const V &, int i) { l.data.ear = i; }},
    {"levelUnit", Kind::Choice, "Level", true, V("dB FS"),
     [](const Data &) {
         // The position is the stored unit: 0 for dB FS, 1 for dB SPL. readSettings tests for 1,
         // so the order must stay.
         return QStringList{"dB FS", "dB SPL"};
     },
     [](L &l, const V &, int i) { l.panel.levelUnit = i; }},
    // Null in dB FS; in dB SPL a null cannot pass the level's range.
    {"levelDbSpl", Kind::NumberOrNull, "Level (dB SPL)", true, V(QJsonValue::Null), noChoices,
     [](L &l, const V &v, int) { l.panel.levelDbSpl = v.isNull() ? std::nan("") : v.toDouble(); }},
    {"feedback", Kind::Choice, "Feedback", true, V("none"),
     [](const Data &d) { return d.feedbackModes; },
     [](L &l, const V &, int i) { l.data.feedback = i; }},
    {"listenerScreen", Kind::Text, "Listener screen", true, V(""), noChoices,
     [](L &l, const V &v, int) { l.data.listenerScreen = v.toString(); }},
    {"fullScreen", Kind::Flag, "Full screen", true, V(false), noChoices,
     [](L &l, const V &v, int) { l.data.fullScreen = v.toBool(); }},
    {"showResult", Kind::Flag, "Show the result to the listener", true, V(true), noChoices,
     [](L &l, const V &v, int) { l.data.showResult = v.toBool(); }},
    {"track.targetPercent", Kind::Number, "Target (% correct)", true, V(kTargetPercentDefault),
     noChoices, [](L &l, const V &v, int) { l.data.track.targetPercent = v.toDouble(); }},
    {"track.stepDownDb", Kind::Number, "Steps (dB) before the second reversal", true,
     V(TrackRule().stepDownDb), noChoices,
     [](L &l, const V &v, int) { l.data.track.stepDownDb = v.toDouble(); }},
    {"track.stepDownFineDb", Kind::Number, "Steps (dB) from the second reversal", true,
     V(TrackRule().stepDownFineDb), noChoices,
     [](L &l, const V &v, int) { l.data.track.stepDownFineDb = v.toDouble(); }},
    {"track.trialLimit", Kind::Whole, "Stop after trials", true, V(0), noChoices,
     [](L &l, const V &v, int) { l.data.track.trialLimit = v.toInt(); }},
};

QString quoted(const QString &s)
{
    return '"' + s + '"';
}

// Gives for instance "settings.reversals" (Number of reversals), so a message shows both the key
// in the file and the label in the panel.
QString named(const SettingsKey &k)
{
    return QString("\"settings.%1\" (%2)").arg(k.key, k.label);
}

// The value at a dotted path; Undefined when a level is missing.
QJsonValue at(const QJsonObject &root, const QString &path)
{
    // "standard.durationMs" is looked up in two steps, first "standard" and then "durationMs"
    // inside it; "reversals" takes one.
    const QStringList parts = path.split('.');
    QJsonValue v = root;
    for (const QString &p : parts) {
        // A level that exists but is no object, such as "track": 5, counts as missing too. For an
        // optional key this means its fallback, not an error.
        if (!v.isObject())
            return QJsonValue(QJsonValue::Undefined);
        v = v.toObject().value(p);
    }
    return v;
}

// Empty, or why `v` cannot be the key's value.
QString judge(const SettingsKey &k, const QJsonValue &v, const Data &d, int *choice)
{
    // Only Kind::Choice writes *choice; for the other kinds the caller's -1 stays.
    switch (k.kind) {
    case Kind::Number:
        if (!v.isDouble())
            return named(k) + " must be a number";
        return QString();
    case Kind::NumberOrNull:
        if (!v.isDouble() && !v.isNull())
            return named(k) + " must be a number or null";
        return QString();
    case Kind::Whole: {
        const double x = v.toDouble();
        // JSON has one number type, so 3.0 passes as whole and 3.5 fails the floor test. The
        // limits are there because apply stores the value as an int.
        if (!v.isDouble() || std::floor(x) != x || x < INT_MIN || x > INT_MAX)
            return named(k) + " must be a whole number";
        return QString();
    }
    case Kind::Text:
        if (!v.isString())
            return named(k) + " must be text";
        return QString();
    case Kind::Flag:
        if (!v.isBool())
            return named(k) + " must be true or false";
        return QString();
    case Kind::Choice: {
        // The comparison is exact, including case: "Both" does not match "both". A value that is
        // not text gets -1, as an unknown one does.
        const QStringList choices = k.choices(d);
        *choice = v.isString() ? choices.indexOf(v.toString()) : -1;
        if (*choice >= 0)
            return QString();
        QStringList q;
        for (const QString &c : choices)
            q << quoted(c);
        return named(k) + " must be one of " + q.join(", ");
    }
    }
    return QString();
}
} // namespace

// Writes no "started" key, which is how readRunDescription recognises the result as settings and
// not as a run.
QByteArray settingsFileText(const Data &data, const QString &programVersion)
{
    QJsonObject root;
    root["program"] = QJsonObject{{"name", "fdmd"}, {"version", programVersion}};
    root["settings"] = settingsObject(data);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QString readSettings(const QJsonObject &settings, Data &data)
{
    // Works on a copy of the caller's data, so members that no row sets keep their present values,
    // and an early return changes nothing.
    Loaded l{PanelValues(), data};
    for (const SettingsKey &k : kKeys) {
        QJsonValue v = at(settings, k.key);
        // Only an absent key takes the fallback. An explicit null is not Undefined: it goes on to
        // judge(), which accepts it for Kind::NumberOrNull alone.
        if (v.isUndefined()) {
            if (!k.optional)
                return QString("the key %1 is missing").arg(named(k));
            // An absent optional key is set to its fallback, not left at the caller's value: a
            // file without "ear" gives "both" whatever was chosen before.
            v = k.fallback;
        }
        int choice = -1;
        const QString problem = judge(k, v, data, &choice);
        if (!problem.isEmpty())
            return problem;
        k.apply(l, v, choice);
    }
    // Each of the two choices is valid by itself, so judge() cannot catch the pair; it needs both
    // rows applied.
    if (l.data.soundType == 1 && l.data.mainParameter == 0)
        return QString("\"settings.soundType\" \"%1\" cannot be combined with "
                       "\"settings.mainParameter\" \"%2\"")
            .arg(l.data.soundTypes.value(1), l.data.mainParameters.value(0));
    // checkPanel takes the panel's units (ms, %, Hz), so it runs before the conversion below.
    const QString range = checkPanel(l.panel);
    if (!range.isEmpty())
        return range;
    const QString track = trackRuleProblem(l.data.track);
    if (!track.isEmpty())
        return "\"settings.track\": " + track;

    // The panel's units into Data's, as reading the panel converts them.
    const PanelValues &p = l.panel;
    Data &d = l.data;
    d.fs = p.fs;
    d.cf = {p.cfStd, p.cfDev};
    d.fm = {p.fmStd, p.fmDev};
    // Percent becomes a fraction: 50 % is stored as 0.5.
    d.md = {p.mdStdPercent / 100, p.mdDevPercent / 100};
    // Both differences are relative to the standard's carrier, the deviant's as well: 50 Hz at a
    // standard of 1000 Hz is stored as 0.05.
    d.fd = {p.fdStdHz / p.cfStd, p.fdDevHz / p.cfStd};
    // Milliseconds become seconds: 250 ms is stored as 0.25.
    d.dur = {p.durStdMs / 1000, p.durDevMs / 1000};
    d.nReversals = p.nReversals;
    d.nReversalsToCalc = p.nReversalsToCalc;
    d.silentInterval = p.silentIntervalMs / 1000;
    d.rampDur = p.rampsMs / 1000;
    d.levelDbFs = p.levelDbFs;
    d.levelUnit = p.levelUnit;
    // In dB FS the panel's SPL level may be the NaN made from a null, so Data keeps the value it
    // had.
    if (p.levelUnit == 1)
        d.levelDbSpl = p.levelDbSpl;
    // Derived from the sampling rate and the durations in seconds, so it has to follow their
    // assignments above.
    for (int i = 0; i < 2; ++i)
        d.nSamples[i] = sampleCount(d.fs, d.dur[i]);
    // The one place where the caller's data changes, after every check has passed.
    data = d;
    return QString();
}

// Returns an empty string and fills `doc` on success. On a parse error `doc` is overwritten as
// well, with a null document, so callers must look at the returned text first.
QString readJsonFile(const QString &path, qint64 maxBytes, QJsonDocument &doc)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString("%1 cannot be read: %2.").arg(path, f.errorString());
    // Reads no more than maxBytes. A longer file is cut there and normally fails to parse, so it
    // is reported as not being JSON, with the place where parsing stopped.
    const QByteArray bytes = f.read(maxBytes);
    QJsonParseError error;
    doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return QString("%1 is not a JSON file (%2 at byte %3).")
            .arg(path, error.errorString())
            .arg(error.offset);
    return QString();
}

QString readSettingsFile(const QString &path, Data &data)
{
    // A settings file is a few kB; anything far larger is not one.
    QJsonDocument doc;
    // 4 << 20 is 4194304 bytes, or 4 MiB.
    const QString unreadable = readJsonFile(path, 4 << 20, doc);
    if (!unreadable.isEmpty())
        return unreadable;
    // For a file whose top level is an array, object() gives an empty object, so the value is
    // Undefined and the test below reports it.
    const QJsonValue settings = doc.object().value("settings");
    if (!doc.isObject() || !settings.isObject())
        return QString("%1 holds no \"settings\" object: it is neither a settings file nor a "
                       "run's description.")
            .arg(path);
    const QString problem = readSettings(settings.toObject(), data);
    // Messages such as "the key … is missing" come without a full stop; one is added unless the
    // text already ends in one.
    if (!problem.isEmpty())
        return QString("%1: %2%3").arg(path, problem, problem.endsWith('.') ? "" : ".");
    return QString();
}
