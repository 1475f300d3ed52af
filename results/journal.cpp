/*
 * Turns a run into lines of JSON and back again. The line builders take their values from Data and
 * its last record and return bytes without a line end. parseJournal walks such bytes once, hands
 * the first object to readHeader and the later ones to readLine, and gathers the result in a
 * ParsedJournal, which applyJournal then puts into a live Data. Each trial line holds the track as
 * it stood after that trial, so the last accepted one gives the state to go on from. A bad header
 * sets problem and ends the parse, while a bad later line only stops it and keeps what came
 * before.
 */
#include "journal.h"

#include "journallegacy.h"
#include "jsonfields.h"
#include "settingsobject.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdlib>

namespace {
// 2: the settings object of settings files and descriptions, with the run's
// own folder, file name and calibration, and the deviant's exact start.
// 1 (up to 0.6.2): Data's members by their own names (journallegacy.h).
constexpr int kFormat = 2;
constexpr int kLegacyFormat = 1;

// Compact output puts no line breaks between members, and JSON escapes those inside strings, so
// one object is one line. parseJournal depends on this when it splits at '\n'.
QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Returns an empty string on success, otherwise the text that becomes j.problem. Settings and
// start may be partly filled when it fails, so j must not be used until ok() has been checked.
QString readHeader(const QJsonObject &h, ParsedJournal &j)
{
    if (h.value("type").toString() != "run")
        return "the first line is not the run's header";
    int format = 0;
    if (!readInt(h, "format", format) || (format != kFormat && format != kLegacyFormat))
        return QString("unknown journal format %1").arg(h.value("format").toVariant().toString());
    const QJsonObject s = h.value("settings").toObject();
    // Format 1 holds md, fd and cf as plain numbers among the settings, so it has no separate
    // deviantStart to read.
    if (format == kLegacyFormat) {
        const QString badSetting = readLegacySettings(s, j.settings);
        if (!badSetting.isEmpty())
            return QString("setting %1 missing or invalid").arg(badSetting);
    } else {
        const QString problem = readSettings(s, j.settings, SettingsScope::Journal);
        if (!problem.isEmpty())
            return "setting " + problem;
        // The settings round the deviant's start to the digits shown; the
        // run goes on from the very values it played.
        const QJsonObject start = h.value("deviantStart").toObject();
        if (!readDouble(start, "md", j.settings.md[1]) ||
            !readDouble(start, "fd", j.settings.fd[1]) ||
            !readDouble(start, "cf", j.settings.cf[1]))
            return "the deviant's start values missing or invalid";
    }

    double seed = 0.0;
    QString started;
    // JSON numbers arrive as doubles. The range test comes before the cast because converting a
    // double outside quint32 is undefined, and the comparison after it refuses fractions: 7.5
    // would become 7 and no longer match.
    if (!readDouble(h, "seed", seed) || seed < 0 || seed > 4294967295.0 ||
        seed != double(quint32(seed)))
        return "seed missing or invalid";
    j.start.seed = quint32(seed);
    if (!readString(h, "started", started) ||
        !(j.start.started = QDateTime::fromString(started, Qt::ISODate)).isValid())
        return "start time missing or invalid";
    // These are optional: the results are ignored, so a missing version or device leaves an empty
    // string, and a missing block an empty object.
    readString(h, "version", j.start.programVersion);
    readString(h, "device", j.start.device);
    j.start.block = h.value("block").toObject();

    // The deviant's values before the first trial are those of the settings.
    j.track.md1 = j.settings.md[1];
    j.track.fd1 = j.settings.fd[1];
    j.track.cf1 = j.settings.cf[1];
    // The reversal count stays 0 and the values empty, so the first trial line can raise the count
    // to 1 at most.
    j.track.stepDirection = j.settings.stepDown;
    return QString();
}

// Reads one trial onto the journal; false, changing nothing, when the line
// does not continue the trials read so far.
bool readTrial(const QJsonObject &t, ParsedJournal &j)
{
    Record r;
    int n = 0;
    // Values go into r and a copy of the track, and reach j only after the last check. A line that
    // fails halfway therefore leaves no mixed state behind.
    JournalTrack next = j.track;
    // With 4 records read, only n = 5 is accepted; a repeated trial or a gap ends the reading.
    if (!readInt(t, "n", n) || n != j.records.size() + 1 ||
        !readDouble(t, "parameterValue", r.parameterValue) ||
        !readInt(t, "stimPosition", r.stimPosition) || !readInt(t, "response", r.response) ||
        !readBool(t, "correctness", r.correctness) ||
        !readDouble(t, "reactionTime", r.reactionTime) || !readDouble(t, "md", next.md1) ||
        !readDouble(t, "fd", next.fd1) || !readDouble(t, "cf", next.cf1) ||
        !readInt(t, "stepDirection", next.stepDirection) ||
        !readInt(t, "reversalCount", next.reversalCount))
        return false;
    // The count and the "reversal" key must agree. Going from 3 to 4 needs the key, staying at 3
    // forbids it, and a jump to 5 or a fall to 2 fails either way.
    const int added = next.reversalCount - j.track.reversalCount;
    double reversal = 0.0;
    const bool hasReversal = readDouble(t, "reversal", reversal);
    if (added != (hasReversal ? 1 : 0))
        return false;
    if (hasReversal)
        next.reversalValues.append(reversal);
    j.records.append(r);
    // Appended for every record, with 0 when the key is absent, so that blockTrials and records
    // keep the same length and indices.
    j.blockTrials.append(t.value("blockTrial").toInt(0));
    j.track = next;
    return true;
}

// Lines from pos to the end, a cut last line included.
int linesFrom(const QByteArray &bytes, qint64 pos)
{
    const QByteArray rest = bytes.mid(int(pos));
    // The extra one is for text after the last line end: "a\nb\nc" has two line ends and gives 3,
    // "a\nb\n" gives 2.
    return rest.count('\n') + (rest.endsWith('\n') || rest.isEmpty() ? 0 : 1);
}

} // namespace

QString isoTimeWithOffset(const QDateTime &time)
{
    if (!time.isValid())
        return QString();
    const int offset = time.offsetFromUtc();
    // Hours and minutes are taken from the absolute value so that the sign is written once. An
    // offset of -12600 s is 210 minutes and gives "-03:30".
    const int minutes = std::abs(offset) / 60;
    return time.toString("yyyy-MM-dd'T'HH:mm:ss") + (offset < 0 ? '-' : '+') +
           QString("%1:%2")
               .arg(minutes / 60, 2, 10, QChar('0'))
               .arg(minutes % 60, 2, 10, QChar('0'));
}

QByteArray journalHeaderLine(const Data &data, const JournalStart &start)
{
    QJsonObject h;
    h["type"] = "run";
    h["format"] = kFormat;
    h["program"] = "fdmd";
    h["version"] = start.programVersion;
    h["started"] = isoTimeWithOffset(start.started);
    h["device"] = start.device;
    // Widened to qint64 because seeds above 2147483647 do not fit an int.
    h["seed"] = qint64(start.seed);
    h["settings"] = settingsObject(data, SettingsScope::Journal);
    h["deviantStart"] =
        QJsonObject{{"md", data.md.value(1)}, {"fd", data.fd.value(1)}, {"cf", data.cf.value(1)}};
    if (!start.block.isEmpty())
        h["block"] = start.block;
    return compact(h);
}

QByteArray journalTrialLine(const Data &data, int blockTrial, const QJsonObject &extra)
{
    if (data.records.isEmpty())
        return QByteArray();
    const Record &r = data.records.last();
    QJsonObject t;
    t["type"] = "trial";
    // The size counts the record just scored, so numbering starts at 1, as readTrial demands.
    t["n"] = data.records.size();
    t["parameterValue"] = r.parameterValue;
    t["stimPosition"] = r.stimPosition;
    t["response"] = r.response;
    t["correctness"] = r.correctness;
    t["reactionTime"] = r.reactionTime;
    t["md"] = data.md.value(1);
    t["fd"] = data.fd.value(1);
    t["cf"] = data.cf.value(1);
    t["stepDirection"] = data.stepDirection;
    // readTrial compares this count with that of the previous trial line and expects "reversal"
    // exactly when it has risen by one.
    t["reversalCount"] = data.reversalCount;
    // A trial that reversed the track carries the value it stored, so that
    // the reversal values rebuild from the lines alone.
    if (data.reversalCount > 0 && data.reversalCount <= data.reversalValues.size() &&
        data.records.size() >= 2 &&
        data.records[data.records.size() - 2].correctness != r.correctness)
        t["reversal"] = data.reversalValues[data.reversalCount - 1];
    if (blockTrial > 0)
        t["blockTrial"] = blockTrial;
    // Added last, so a member of extra replaces one of the same name above. Its keys must stay
    // clear of those readTrial reads; other keys are ignored there.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        t[it.key()] = it.value();
    return compact(t);
}

QByteArray journalEventLine(JournalEvent event, const QDateTime &time, const QString &file)
{
    QJsonObject e;
    switch (event) {
    case JournalEvent::Resumed:
        e["type"] = "resumed";
        break;
    case JournalEvent::Completed:
        e["type"] = "completed";
        break;
    case JournalEvent::Saved:
        e["type"] = "saved";
        break;
    }
    e["time"] = isoTimeWithOffset(time);
    if (!file.isEmpty())
        e["file"] = file;
    return compact(e);
}

namespace {
// A line after the header into j: a trial or an event. False for a line that
// does not follow (an unknown type, a trial out of order).
bool readLine(const QJsonObject &o, ParsedJournal &j)
{
    // A missing type reads as an empty string and is refused like an unknown one. Events are
    // accepted at any point after the header, and their order is not checked.
    const QString type = o.value("type").toString();
    if (type == "trial")
        return readTrial(o, j);
    if (type == "resumed") {
        ++j.resumes;
    } else if (type == "completed") {
        j.completed = true;
    } else if (type == "saved") {
        j.saved = true;
        j.savedFile = o.value("file").toString();
    } else {
        return false;
    }
    return true;
}

} // namespace

ParsedJournal parseJournal(const QByteArray &bytes)
{
    ParsedJournal j;
    qint64 pos = 0;
    bool header = false;
    while (pos < bytes.size()) {
        const int end = bytes.indexOf('\n', int(pos));
        if (end < 0) {
            // A line without its end was being written when the program died.
            ++j.droppedLines;
            qWarning() << "Journal: cut last line dropped," << bytes.size() - pos << "bytes";
            break;
        }
        const QByteArray line = bytes.mid(int(pos), int(end - pos)).trimmed();
        // Taken from the untrimmed line, because validLength must count bytes of the file,
        // including a '\r' or spaces that trimmed() removes.
        const qint64 next = end + 1;
        if (line.isEmpty()) {
            // Blank lines are skipped. They count towards validLength only after the header, so it
            // stays 0 until a header has been accepted.
            pos = next;
            if (header)
                j.validLength = pos;
            continue;
        }
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (!doc.isObject()) {
            if (!header) {
                j.problem = "the header is not readable: " + error.errorString();
                return j;
            }
            qWarning().noquote() << "Journal: unreadable line after trial" << j.records.size()
                                 << "and all after it dropped:" << error.errorString();
            // pos still points at the start of the refused line, so that line is counted along
            // with those after it.
            j.droppedLines = linesFrom(bytes, pos);
            break;
        }
        const QJsonObject o = doc.object();
        if (!header) {
            j.problem = readHeader(o, j);
            if (!j.ok())
                return j;
            header = true;
        } else {
            if (!readLine(o, j)) {
                qWarning().noquote() << "Journal: line" << QString::fromUtf8(line.left(80))
                                     << "does not follow trial" << j.records.size()
                                     << "; it and all after it dropped";
                j.droppedLines = linesFrom(bytes, pos);
                break;
            }
        }
        pos = next;
        j.validLength = pos;
    }
    // Reached with empty input, with blank lines alone, or when the header itself was cut before
    // its line end.
    if (!header && j.ok())
        j.problem = "the journal has no header";
    // Completion is also worked out from the counts, so completed can be true without an event
    // line. With nReversals 14, the 14th reversal is enough if endsAtReversals holds for the
    // track; otherwise only the trial limit counts here.
    if (j.ok() &&
        ((endsAtReversals(j.settings.track) && j.track.reversalCount >= j.settings.nReversals) ||
         trialLimitReached(j.settings.track, j.records.size())))
        j.completed = true;
    return j;
}

ParsedJournal readJournal(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // The failure is reported through problem, so one test of ok() covers both an unreadable
        // file and a bad header.
        ParsedJournal j;
        j.problem = QString("cannot read %1: %2").arg(path, f.errorString());
        return j;
    }
    return parseJournal(f.readAll());
}

void applyJournal(const ParsedJournal &journal, Data &data)
{
    if (!journal.ok()) {
        qWarning() << "applyJournal: journal not applied:" << journal.problem;
        return;
    }
    // Must come first: journal.settings holds the deviant's start values, which the track's
    // current ones replace below, and the resize further down needs this run's nReversals.
    copySettings(journal.settings, data);

    const JournalTrack &t = journal.track;
    data.md[1] = t.md1;
    data.fd[1] = t.fd1;
    data.cf[1] = t.cf1;
    data.records = journal.records;
    data.nTrials = journal.records.size();
    data.stepDirection = t.stepDirection;
    data.reversalCount = t.reversalCount;
    data.reversalValues = t.reversalValues;
    // With 14 reversals wanted and 5 collected, the vector gets 14 slots, of which indices 5 to 13
    // are zero. If more were collected than wanted, the maximum keeps them all.
    data.reversalValues.resize(std::max(data.nReversals, t.reversalValues.size()));
    std::fill(data.reversalValues.begin() + t.reversalValues.size(), data.reversalValues.end(),
              0.0);
    data.stimPosition = 0;
    data.threshold = 0.0;
    data.reactionTime = 0.0;
}

QString journalSummary(const ParsedJournal &journal)
{
    if (!journal.ok())
        return QString("unreadable journal: %1").arg(journal.problem);
    const int n = journal.records.size();
    // The arg overload with several strings replaces all places in one pass, so a "%2" inside a
    // subject code is not taken for a placeholder.
    return QString("%1, started %2: %3 %4 answered, %5 of %6 reversals.")
        .arg(journal.settings.subCode, journal.start.started.toString("yyyy-MM-dd HH:mm:ss"),
             QString::number(n), n == 1 ? "trial" : "trials",
             QString::number(journal.track.reversalCount),
             QString::number(journal.settings.nReversals));
}
