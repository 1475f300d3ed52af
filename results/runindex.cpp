/*
 * Turns a folder of JSON descriptions into a list of runs, and that list into CSV. indexRuns
 * collects and sorts the *.json paths, hands the bytes of each file to readRunDescription, and
 * sets the strangers aside until all runs are known, because only the runs tell which of them are
 * results files. NaN marks an unknown number throughout: the readers put it in, spreadOf leaves it
 * out, csvNumber makes it an empty field and condition() a dash. Threads share only the caller's
 * IndexProgress, whose members are atomic.
 */
#include "runindex.h"

#include "settingsobject.h"

#include "intervallayout.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A description is a few kB; a file far larger is not one, and is not read
// whole into memory.
constexpr qint64 kMaxDescriptionBytes = 1 << 20;

// Strict about types: "12" in quotes is refused. A missing key is undefined, not null, so it fails
// even with nullable set. On failure `out` keeps its value, so callers that tolerate a failure set
// NaN themselves.
bool number(const QJsonValue &v, double *out, bool nullable)
{
    if (v.isDouble()) {
        *out = v.toDouble();
        return true;
    }
    if (nullable && v.isNull()) {
        *out = kNaN;
        return true;
    }
    return false;
}

bool text(const QJsonValue &v, QString *out)
{
    if (!v.isString())
        return false;
    *out = v.toString();
    return true;
}

QString csvField(const QString &s)
{
    // Must come first: front() and back() below need at least one character.
    if (s.isEmpty())
        return s;
    const bool quote = s.contains(',') || s.contains('"') || s.contains('\n') || s.contains('\r') ||
                       s.front().isSpace() || s.back().isSpace();
    if (!quote)
        return s;
    QString q = s;
    // Inner quotes are doubled before the outer ones are added, or those would be doubled too: a"b
    // becomes "a""b".
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

QString csvNumber(double v)
{
    // QString::number ignores the system's locale, so the decimal point can't turn into a comma
    // and split the field. Infinity is left empty like NaN.
    return std::isfinite(v) ? QString::number(v, 'g', 12) : QString();
}
} // namespace

QString RunEntry::condition() const
{
    // Thresholds of stimuli that sound different are not pooled: at another
    // carrier, modulation, duration, level or noise, or in another of a
    // block's conditions.
    const auto number = [](double v) {
        // Six significant digits decide what counts as the same condition: 1000.001 and 1000.002
        // both read "1000".
        return std::isfinite(v) ? QString::number(v, 'g', 6) : QString("–");
    };
    QStringList parts{sessionType};
    if (!conditionName.isEmpty())
        parts << conditionName;
    if (soundType == QLatin1String("noise"))
        parts << (noise.isEmpty() ? soundType : soundType + " (" + noise + ")");
    else
        parts << soundType + " " + number(carrierHz) + " Hz";
    parts << mainParameter << number(modulationHz) + " Hz"
          << number(durationStdMs) + "/" + number(durationDevMs) + " ms";
    if (rampsMs > 0)
        parts << "ramps " + number(rampsMs) + " ms";
    parts << number(level) + " " + levelUnit;
    return parts.join(", ");
}

QString RunEntry::playedAsBuiltText() const
{
    // 0 is a real count here and gives "0 of 0"; only the negative default means not checked.
    return trialsChecked >= 0 ? QString("%1 of %2").arg(playedAsBuilt).arg(trialsChecked)
                              : QStringLiteral("not checked");
}

// Sorts the bytes out in steps: valid JSON object, this program's name, a start time, then the
// required fields. The entry is built in a local and copied at the very end, so `entry` is
// untouched unless Run is returned. It may be null when only the kind is wanted.
DescriptionKind readRunDescription(const QByteArray &bytes, RunEntry *entry)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return DescriptionKind::Other;
    const QJsonObject d = doc.object();
    // A missing key or a wrong type along the chain gives an empty object and then an empty
    // string, so no step needs a check of its own.
    if (d.value("program").toObject().value("name").toString() != QLatin1String("fdmd"))
        return DescriptionKind::Other;
    const QJsonObject s = d.value("settings").toObject();
    // The program's own settings files and block files (a block holds its
    // conditions' settings) are no strangers either.
    if (!d.contains("started"))
        return d.value("settings").isObject() || d.value("conditions").isArray()
                   ? DescriptionKind::Settings
                   : DescriptionKind::Other;

    RunEntry e;
    double trials = 0, sessionNumber = 0;
    const QJsonValue completed = d.value("completed");
    // Threshold and mean reaction time may be null, but their keys must be there; the other
    // numbers must be real numbers.
    if (!text(d.value("started"), &e.startedText) || !completed.isBool() ||
        !number(d.value("trials"), &trials, false) ||
        !number(d.value("threshold"), &e.threshold, true) ||
        !text(d.value("thresholdUnit"), &e.thresholdUnit) ||
        !number(d.value("meanReactionTimeMs"), &e.meanReactionTimeMs, true) ||
        !text(s.value("subjectCode"), &e.subjectCode) ||
        !text(s.value("sessionType"), &e.sessionType) ||
        !number(s.value("sessionNumber"), &sessionNumber, false) ||
        !text(s.value("soundType"), &e.soundType) ||
        !text(s.value("mainParameter"), &e.mainParameter) ||
        !number(s.value("levelDbFs"), &e.level, false))
        return DescriptionKind::Other;
    e.started = QDateTime::fromString(e.startedText, Qt::ISODate);
    if (!e.started.isValid())
        return DescriptionKind::Other;
    e.completed = completed.toBool();
    e.trials = int(trials);
    e.sessionNumber = int(sessionNumber);
    if (e.soundType == QLatin1String("noise"))
        e.noise = s.value("noise").toString();
    e.levelUnit = "dB FS";
    if (s.value("levelUnit").toString() == QLatin1String("dB SPL")) {
        e.levelUnit = "dB SPL";
        // The dB FS number read above must not stay under the unit "dB SPL", so a missing level
        // becomes NaN.
        if (!number(s.value("levelDbSpl"), &e.level, true))
            e.level = kNaN;
    }
    e.ear = d.value("audio").toObject().value("ear").toString("both");
    // The rest of what was heard, as far as the settings tell it.
    Data played;
    readSettingsAsWritten(s, played);
    e.carrierHz = played.cf.value(0);
    e.carrier = e.soundType == QLatin1String("noise")
                    ? e.soundType
                    : QString::number(e.carrierHz, 'g', 6) + " Hz";
    e.modulationHz = played.fm.value(0);
    // Seconds become milliseconds: 0.6 gives 600.
    e.durationStdMs = played.dur.value(0) * 1000;
    e.durationDevMs = played.dur.value(1) * 1000;
    e.rampsMs = played.rampDur * 1000;
    e.conditionName = d.value("block").toObject().value("condition").toString();
    // Descriptions written before the layouts were offered played the default.
    IntervalLayout layout;
    const QJsonValue intervals = s.value("intervals");
    if (intervals.isUndefined() || readIntervalLayout(intervals, layout))
        e.intervals = intervalLayoutNames().value(intervalLayoutIndex(layout));
    e.resultsFile = d.value("resultsFile").toString();
    // Optional: descriptions written before the fit have no analysis, and a
    // run whose fit could not be trusted has "fit": null.
    const QJsonObject fit = d.value("analysis").toObject().value("fit").toObject();
    // Each number is read on its own, so a missing ciLow doesn't cost the threshold. With "fit":
    // null the object is empty and all three become NaN.
    for (const auto &[key, out] : {std::pair<const char *, double *>{"threshold", &e.fitThreshold},
                                   {"ciLow", &e.ciLow},
                                   {"ciHigh", &e.ciHigh}})
        if (!number(fit.value(key), out, true))
            *out = kNaN;
    e.method = s.value("method").toString(e.method);
    const QJsonObject own = d.value("analysis").toObject().value("methodEstimate").toObject();
    if (!number(own.value("threshold"), &e.methodThreshold, true))
        e.methodThreshold = kNaN;
    const QJsonArray interval = own.value("interval").toArray();
    // The size is tested before the indexing. One ill-typed end drops both, even if the low one
    // was already stored; a null end is accepted, so [null, 3] gives NaN and 3.
    if (interval.size() != 2 || !number(interval[0], &e.methodLow, true) ||
        !number(interval[1], &e.methodHigh, true))
        e.methodLow = e.methodHigh = kNaN;
    // Optional: a run not checked says so, one described before the check
    // has no playback; neither claims a count.
    const QJsonObject playback = d.value("playback").toObject();
    double checked = 0, asBuilt = 0;
    // Both counts are taken together or not at all: 57 played as built of 56 checked leaves the
    // run as not checked.
    if (playback.value("checked").toBool() &&
        number(playback.value("trialsChecked"), &checked, false) &&
        number(playback.value("playedAsBuilt"), &asBuilt, false) && checked >= 0 && asBuilt >= 0 &&
        asBuilt <= checked) {
        e.trialsChecked = int(checked);
        e.playedAsBuilt = int(asBuilt);
    }
    if (entry)
        *entry = e;
    return DescriptionKind::Run;
}

// A cancelled call returns what it has: nothing while listing; while reading, runs still in path
// order and no skipped files yet. Such an index must not be taken for the whole folder.
RunIndex indexRuns(const QString &folder, IndexProgress *progress)
{
    RunIndex index;
    QStringList files;
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        // Folders linked into themselves are not followed: no endless walk.
        QDirIterator it(folder, QStringList{"*.json"}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            if (progress && progress->cancel)
                return index;
            files.append(it.next());
        }
    }
    // Makes the result independent of the order in which the file system lists files, and gives
    // the later stable sort its order for equal starts.
    files.sort();
    if (progress)
        progress->found = files.size();

    QStringList others;
    for (const QString &path : qAsConst(files)) {
        if (progress) {
            if (progress->cancel)
                return index;
            // Counted before the file is opened, so unreadable files count too and `read` ends
            // equal to `found`.
            ++progress->read;
        }
        QFile f(path);
        DescriptionKind kind = DescriptionKind::Other;
        RunEntry e;
        // A file that can't be opened or is too large keeps the kind Other and so may end up among
        // the skipped. The size is tested before readAll.
        if (f.open(QIODevice::ReadOnly) && f.size() <= kMaxDescriptionBytes)
            kind = readRunDescription(f.readAll(), &e);
        if (kind == DescriptionKind::Run) {
            e.path = path;
            index.runs.append(e);
        } else if (kind == DescriptionKind::Other) {
            others.append(path);
        }
    }
    // A results file named *.json (its description is *.description.json)
    // is no stranger.
    QSet<QString> resultsFiles;
    // The name is resolved beside its description: runs/a.description.json naming "b.json" clears
    // runs/b.json, but not a b.json in another folder.
    for (const RunEntry &e : qAsConst(index.runs))
        if (!e.resultsFile.isEmpty())
            resultsFiles.insert(QFileInfo(e.path).dir().filePath(e.resultsFile));
    for (const QString &path : qAsConst(others))
        if (!resultsFiles.contains(path))
            index.skippedFiles.append(path);
    index.skipped = index.skippedFiles.size();
    std::stable_sort(index.runs.begin(), index.runs.end(),
                     [](const RunEntry &a, const RunEntry &b) { return a.started < b.started; });
    return index;
}

// Two passes, as the squares need the finished mean. For 2, 4, NaN, 6: n is 3, the mean 4, the sd
// sqrt(8 / 2) = 2.
Spread spreadOf(const QVector<double> &values)
{
    Spread s;
    double sum = 0;
    for (double v : values)
        if (std::isfinite(v)) {
            ++s.n;
            sum += v;
        }
    s.mean = s.n > 0 ? sum / s.n : kNaN;
    // With one value the division below would be 0 / 0; with none it would be 0 / -1 and pass for
    // a spread of zero.
    if (s.n < 2) {
        s.sd = kNaN;
        return s;
    }
    double squares = 0;
    for (double v : values)
        if (std::isfinite(v))
            squares += (v - s.mean) * (v - s.mean);
    s.sd = std::sqrt(squares / (s.n - 1));
    return s;
}

QStringList runsCsvHeader()
{
    // Matched by position only with the fields in runsCsv: a column added or moved here must be
    // added or moved there too.
    return {"started", "subjectCode", "sessionType", "sessionNumber", "soundType", "mainParameter",
            "noise", "level", "levelUnit", "ear", "trials", "completed", "threshold",
            "thresholdUnit", "meanReactionTimeMs", "file", "fitThreshold", "ciLow", "ciHigh",
            "intervals", "method",
            // The check of what was played: empty for a run not checked.
            "playedAsBuilt", "trialsChecked",
            // What tells conditions apart beyond the columns before.
            "carrierHz", "condition"};
}

QByteArray runsCsv(const QVector<RunEntry> &runs)
{
    QString out = runsCsvHeader().join(',') + '\n';
    for (const RunEntry &e : runs) {
        // An interval name that is not in the list has index -1, for which value() gives an empty
        // string, so the field stays empty.
        const QStringList fields{
            e.startedText,
            e.subjectCode,
            e.sessionType,
            QString::number(e.sessionNumber),
            e.soundType,
            e.mainParameter,
            e.noise,
            csvNumber(e.level),
            e.levelUnit,
            e.ear,
            QString::number(e.trials),
            e.completed ? "TRUE" : "FALSE",
            csvNumber(e.threshold),
            e.thresholdUnit,
            csvNumber(e.meanReactionTimeMs),
            e.path,
            csvNumber(e.fitThreshold),
            csvNumber(e.ciLow),
            csvNumber(e.ciHigh),
            intervalLayoutKeys().value(intervalLayoutNames().indexOf(e.intervals)),
            e.method,
            e.trialsChecked >= 0 ? QString::number(e.playedAsBuilt) : QString(),
            e.trialsChecked >= 0 ? QString::number(e.trialsChecked) : QString(),
            e.soundType == QLatin1String("noise") ? QString() : csvNumber(e.carrierHz),
            e.conditionName};
        QStringList quoted;
        for (const QString &f : fields)
            quoted << csvField(f);
        out += quoted.join(',') + '\n';
    }
    return out.toUtf8();
}
