#include "journal.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
constexpr int kFormat = 1;

QJsonArray toArray(const QVector<double> &v)
{
    QJsonArray a;
    for (double x : v)
        a.append(x);
    return a;
}

QJsonArray toArray(const QVector<int> &v)
{
    QJsonArray a;
    for (int x : v)
        a.append(x);
    return a;
}

QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Readers that say whether the key held what was expected, so that a header
// or a trial with a missing or mistyped key is refused rather than read as 0.
bool readDouble(const QJsonObject &o, const char *key, double &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return false;
    out = v.toDouble();
    return true;
}

bool readInt(const QJsonObject &o, const char *key, int &out)
{
    double d = 0.0;
    if (!readDouble(o, key, d) || d != double(int(d)))
        return false;
    out = int(d);
    return true;
}

bool readBool(const QJsonObject &o, const char *key, bool &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isBool())
        return false;
    out = v.toBool();
    return true;
}

bool readString(const QJsonObject &o, const char *key, QString &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

// Exactly size numbers (any size for size < 0, at least one).
bool readDoubles(const QJsonObject &o, const char *key, int size, QVector<double> &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray())
        return false;
    const QJsonArray a = v.toArray();
    if ((size >= 0 && a.size() != size) || a.isEmpty())
        return false;
    QVector<double> values;
    for (const QJsonValue &x : a) {
        if (!x.isDouble())
            return false;
        values.append(x.toDouble());
    }
    out = values;
    return true;
}

bool readInts(const QJsonObject &o, const char *key, QVector<int> &out)
{
    QVector<double> d;
    if (!readDoubles(o, key, -1, d))
        return false;
    QVector<int> values;
    for (double x : d) {
        if (x != double(int(x)))
            return false;
        values.append(int(x));
    }
    out = values;
    return true;
}

bool readIndex(const QJsonObject &o, const char *key, const QStringList &names, int &out)
{
    return readInt(o, key, out) && out >= 0 && out < names.size();
}

// The calibration a run played under, or null without one.
QJsonValue calibrationObject(const ChainCalibration &c)
{
    if (!c.valid())
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{{"device", c.device},
                       {"ear", c.ear},
                       {"dbSplFullScaleSine", c.dbSplFullScaleSine},
                       {"toneHz", c.toneHz},
                       {"date", c.date}};
}

// The level's unit and its calibration, absent from journals written before
// there was a choice (read as dB FS); false when present but wrong.
bool readLevelUnit(const QJsonObject &s, Data &d)
{
    if (!s.contains("levelUnit"))
        return true;
    if (!readInt(s, "levelUnit", d.levelUnit) || d.levelUnit < 0 || d.levelUnit > 1 ||
        !readDouble(s, "levelDbSpl", d.levelDbSpl))
        return false;
    const QJsonValue v = s.value("calibration");
    d.calibration = ChainCalibration();
    if (v.isNull() || v.isUndefined())
        return d.levelUnit == 0;
    const QJsonObject c = v.toObject();
    return readString(c, "device", d.calibration.device) &&
           readString(c, "ear", d.calibration.ear) &&
           readDouble(c, "dbSplFullScaleSine", d.calibration.dbSplFullScaleSine) &&
           readDouble(c, "toneHz", d.calibration.toneHz) &&
           readString(c, "date", d.calibration.date);
}

// Settings that journals of earlier versions do not hold: absent, they keep
// the default, which is how those runs were played.
bool absent(const QJsonObject &o, const char *key)
{
    return !o.contains(QLatin1String(key));
}

QJsonObject settingsObject(const Data &d)
{
    QJsonObject s;
    s["sesType"] = d.sesType;
    s["soundType"] = d.soundType;
    s["mainParameter"] = d.mainParameter;
    s["noiseMode"] = d.noiseMode;
    s["fs"] = d.fs;
    s["dur"] = toArray(d.dur);
    s["cf"] = toArray(d.cf);
    s["fm"] = toArray(d.fm);
    s["md"] = toArray(d.md);
    s["fd"] = toArray(d.fd);
    s["amp"] = toArray(d.amp);
    s["cfPhaseDeg"] = toArray(d.cfPhaseDeg);
    s["fmPhaseDeg"] = toArray(d.fmPhaseDeg);
    s["cfPhase"] = toArray(d.cfPhase);
    s["fmPhase"] = toArray(d.fmPhase);
    s["normalizePeak"] = d.normalizePeak;
    s["equalizeRms"] = d.equalizeRms;
    s["rampDur"] = d.rampDur;
    s["levelDbFs"] = d.levelDbFs;
    s["nReversals"] = d.nReversals;
    s["nReversalsToCalc"] = d.nReversalsToCalc;
    s["silentInterval"] = d.silentInterval;
    s["stepSizes"] = toArray(d.stepSizes);
    s["stepUp"] = d.stepUp;
    s["stepDown"] = d.stepDown;
    s["subCode"] = d.subCode;
    s["sesNum"] = d.sesNum;
    s["filePath"] = d.filePath;
    s["fileName"] = d.fileName;
    s["resetMdFd"] = d.resetMdFd;
    s["saveDataToFile"] = d.saveDataToFile;
    s["levelUnit"] = d.levelUnit;
    s["levelDbSpl"] = d.levelDbSpl;
    s["calibration"] = calibrationObject(d.calibration);
    s["feedback"] = d.feedback;
    s["listenerScreen"] = d.listenerScreen;
    s["fullScreen"] = d.fullScreen;
    s["showResult"] = d.showResult;
    s["outputDevice"] = d.outputDevice;
    s["ear"] = d.ear;
    s["track"] = QJsonObject{{"targetPercent", d.track.targetPercent},
                             {"stepDownDb", d.track.stepDownDb},
                             {"stepDownFineDb", d.track.stepDownFineDb},
                             {"trialLimit", d.track.trialLimit}};
    return s;
}

// The track's rule; journals written before it could be chosen lack it and
// played the default one.
bool readTrack(const QJsonObject &s, TrackRule &rule)
{
    if (absent(s, "track"))
        return true;
    const QJsonObject t = s.value("track").toObject();
    TrackRule r;
    if (!readDouble(t, "targetPercent", r.targetPercent) ||
        !readDouble(t, "stepDownDb", r.stepDownDb) ||
        !readDouble(t, "stepDownFineDb", r.stepDownFineDb) ||
        !readInt(t, "trialLimit", r.trialLimit) || !trackRuleProblem(r).isEmpty())
        return false;
    rule = r;
    return true;
}

// The name of the first key that is missing or wrong, empty when all were read.
QString readSettings(const QJsonObject &s, Data &d)
{
    struct Check
    {
        const char *key;
        bool ok;
    };
    const Check checks[] = {
        {"sesType", readIndex(s, "sesType", d.sesTypes, d.sesType)},
        {"soundType", readIndex(s, "soundType", d.soundTypes, d.soundType)},
        {"mainParameter", readIndex(s, "mainParameter", d.mainParameters, d.mainParameter)},
        {"noiseMode", readIndex(s, "noiseMode", d.noiseModes, d.noiseMode)},
        {"fs", readDouble(s, "fs", d.fs)},
        {"dur", readDoubles(s, "dur", 2, d.dur)},
        {"cf", readDoubles(s, "cf", 2, d.cf)},
        {"fm", readDoubles(s, "fm", 2, d.fm)},
        {"md", readDoubles(s, "md", 2, d.md)},
        {"fd", readDoubles(s, "fd", 2, d.fd)},
        {"amp", readDoubles(s, "amp", 2, d.amp)},
        {"cfPhaseDeg", readDoubles(s, "cfPhaseDeg", 2, d.cfPhaseDeg)},
        {"fmPhaseDeg", readDoubles(s, "fmPhaseDeg", 2, d.fmPhaseDeg)},
        {"cfPhase", readDoubles(s, "cfPhase", 2, d.cfPhase)},
        {"fmPhase", readDoubles(s, "fmPhase", 2, d.fmPhase)},
        {"normalizePeak", readBool(s, "normalizePeak", d.normalizePeak)},
        {"equalizeRms", readBool(s, "equalizeRms", d.equalizeRms)},
        {"rampDur", readDouble(s, "rampDur", d.rampDur)},
        {"levelDbFs", readDouble(s, "levelDbFs", d.levelDbFs)},
        {"nReversals", readInt(s, "nReversals", d.nReversals)},
        {"nReversalsToCalc", readInt(s, "nReversalsToCalc", d.nReversalsToCalc)},
        {"silentInterval", readDouble(s, "silentInterval", d.silentInterval)},
        {"stepSizes", readInts(s, "stepSizes", d.stepSizes)},
        {"stepUp", readInt(s, "stepUp", d.stepUp)},
        {"stepDown", readInt(s, "stepDown", d.stepDown)},
        {"subCode", readString(s, "subCode", d.subCode)},
        {"sesNum", readInt(s, "sesNum", d.sesNum)},
        {"filePath", readString(s, "filePath", d.filePath)},
        {"fileName", readString(s, "fileName", d.fileName)},
        {"resetMdFd", readBool(s, "resetMdFd", d.resetMdFd)},
        {"saveDataToFile", readBool(s, "saveDataToFile", d.saveDataToFile)},
        {"levelUnit", readLevelUnit(s, d)},
        {"feedback",
         absent(s, "feedback") || readIndex(s, "feedback", d.feedbackModes, d.feedback)},
        {"listenerScreen",
         absent(s, "listenerScreen") || readString(s, "listenerScreen", d.listenerScreen)},
        {"fullScreen", absent(s, "fullScreen") || readBool(s, "fullScreen", d.fullScreen)},
        {"showResult", absent(s, "showResult") || readBool(s, "showResult", d.showResult)},
        // Journals written before the output and ear could be chosen lack
        // them: the defaults were what they played.
        {"outputDevice",
         !s.contains("outputDevice") || readString(s, "outputDevice", d.outputDevice)},
        {"ear", !s.contains("ear") || (readInt(s, "ear", d.ear) && d.ear >= 0 && d.ear <= 2)},
        {"track", readTrack(s, d.track)},
    };
    for (const Check &c : checks)
        if (!c.ok)
            return QString::fromLatin1(c.key);
    d.nSamples = {sampleCount(d.fs, d.dur[0]), sampleCount(d.fs, d.dur[1])};
    return QString();
}

QString readHeader(const QJsonObject &h, ParsedJournal &j)
{
    if (h.value("type").toString() != "run")
        return "the first line is not the run's header";
    int format = 0;
    if (!readInt(h, "format", format) || format != kFormat)
        return QString("unknown journal format %1").arg(h.value("format").toVariant().toString());
    const QJsonObject s = h.value("settings").toObject();
    const QString badSetting = readSettings(s, j.settings);
    if (!badSetting.isEmpty())
        return QString("setting %1 missing or invalid").arg(badSetting);

    double seed = 0.0;
    QString started;
    if (!readDouble(h, "seed", seed) || seed < 0 || seed > 4294967295.0 ||
        seed != double(quint32(seed)))
        return "seed missing or invalid";
    j.start.seed = quint32(seed);
    if (!readString(h, "started", started) ||
        !(j.start.started = QDateTime::fromString(started, Qt::ISODate)).isValid())
        return "start time missing or invalid";
    readString(h, "version", j.start.programVersion);
    readString(h, "device", j.start.device);
    j.start.block = h.value("block").toObject();

    // The deviant's values before the first trial are those of the settings.
    j.track.md1 = j.settings.md[1];
    j.track.fd1 = j.settings.fd[1];
    j.track.cf1 = j.settings.cf[1];
    j.track.stepDirection = j.settings.stepDown;
    return QString();
}

// Reads one trial onto the journal; false, changing nothing, when the line
// does not continue the trials read so far.
bool readTrial(const QJsonObject &t, ParsedJournal &j)
{
    Record r;
    int n = 0;
    JournalTrack next = j.track;
    if (!readInt(t, "n", n) || n != j.records.size() + 1 ||
        !readDouble(t, "parameterValue", r.parameterValue) ||
        !readInt(t, "stimPosition", r.stimPosition) || !readInt(t, "response", r.response) ||
        !readBool(t, "correctness", r.correctness) ||
        !readDouble(t, "reactionTime", r.reactionTime) || !readDouble(t, "md", next.md1) ||
        !readDouble(t, "fd", next.fd1) || !readDouble(t, "cf", next.cf1) ||
        !readInt(t, "stepDirection", next.stepDirection) ||
        !readInt(t, "reversalCount", next.reversalCount))
        return false;
    const int added = next.reversalCount - j.track.reversalCount;
    double reversal = 0.0;
    const bool hasReversal = readDouble(t, "reversal", reversal);
    if (added != (hasReversal ? 1 : 0))
        return false;
    if (hasReversal)
        next.reversalValues.append(reversal);
    j.records.append(r);
    j.blockTrials.append(t.value("blockTrial").toInt(0));
    j.track = next;
    return true;
}

// Lines from pos to the end, a cut last line included.
int linesFrom(const QByteArray &bytes, qint64 pos)
{
    const QByteArray rest = bytes.mid(int(pos));
    return rest.count('\n') + (rest.endsWith('\n') || rest.isEmpty() ? 0 : 1);
}

#ifdef Q_OS_WIN
int syncDescriptor(int fd)
{
    return _commit(fd);
}
#else
int syncDescriptor(int fd)
{
    return ::fsync(fd);
}
#endif

// A new file's directory entry is durable only once its folder is synced.
void syncFolder(const QString &folder)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    if (::fsync(fd) != 0)
        qWarning() << "Journal folder" << folder << "not synced:" << std::strerror(errno);
    ::close(fd);
#else
    Q_UNUSED(folder)
#endif
}
} // namespace

QString isoTimeWithOffset(const QDateTime &time)
{
    if (!time.isValid())
        return QString();
    const int offset = time.offsetFromUtc();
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
    h["seed"] = qint64(start.seed);
    h["settings"] = settingsObject(data);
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
    t["reversalCount"] = data.reversalCount;
    // A trial that reversed the track carries the value it stored, so that
    // the reversal values rebuild from the lines alone.
    if (data.reversalCount > 0 && data.reversalCount <= data.reversalValues.size() &&
        data.records.size() >= 2 &&
        data.records[data.records.size() - 2].correctness != r.correctness)
        t["reversal"] = data.reversalValues[data.reversalCount - 1];
    if (blockTrial > 0)
        t["blockTrial"] = blockTrial;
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

// Every setting of s into data (nSamples and the phases in radians with them).
void copySettings(const Data &s, Data &data)
{
    data.sesType = s.sesType;
    data.soundType = s.soundType;
    data.mainParameter = s.mainParameter;
    data.noiseMode = s.noiseMode;
    data.fs = s.fs;
    data.dur = s.dur;
    data.nSamples = s.nSamples;
    data.cf = s.cf;
    data.fm = s.fm;
    data.md = s.md;
    data.fd = s.fd;
    data.amp = s.amp;
    data.cfPhaseDeg = s.cfPhaseDeg;
    data.fmPhaseDeg = s.fmPhaseDeg;
    data.cfPhase = s.cfPhase;
    data.fmPhase = s.fmPhase;
    data.normalizePeak = s.normalizePeak;
    data.equalizeRms = s.equalizeRms;
    data.rampDur = s.rampDur;
    data.levelDbFs = s.levelDbFs;
    data.levelUnit = s.levelUnit;
    data.levelDbSpl = s.levelDbSpl;
    data.calibration = s.calibration;
    data.nReversals = s.nReversals;
    data.nReversalsToCalc = s.nReversalsToCalc;
    data.silentInterval = s.silentInterval;
    data.stepSizes = s.stepSizes;
    data.stepUp = s.stepUp;
    data.stepDown = s.stepDown;
    data.subCode = s.subCode;
    data.sesNum = s.sesNum;
    data.filePath = s.filePath;
    data.fileName = s.fileName;
    data.resetMdFd = s.resetMdFd;
    data.saveDataToFile = s.saveDataToFile;
    data.feedback = s.feedback;
    data.listenerScreen = s.listenerScreen;
    data.fullScreen = s.fullScreen;
    data.showResult = s.showResult;
    data.outputDevice = s.outputDevice;
    data.ear = s.ear;
    data.track = s.track;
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
        const qint64 next = end + 1;
        if (line.isEmpty()) {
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
    if (!header && j.ok())
        j.problem = "the journal has no header";
    if (j.ok() && (j.track.reversalCount >= j.settings.nReversals ||
                   trialLimitReached(j.settings.track, j.records.size())))
        j.completed = true;
    return j;
}

ParsedJournal readJournal(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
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
    return QString("%1, started %2: %3 %4 answered, %5 of %6 reversals.")
        .arg(journal.settings.subCode, journal.start.started.toString("yyyy-MM-dd HH:mm:ss"),
             QString::number(n), n == 1 ? "trial" : "trials",
             QString::number(journal.track.reversalCount),
             QString::number(journal.settings.nReversals));
}

QString safeFileStem(const QString &subCode)
{
    QString stem;
    for (const QChar c : subCode.left(64)) {
        const ushort u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                          (u >= '0' && u <= '9') || u == '-' || u == '_';
        stem += keep ? c : QChar('_');
    }
    // Only underscores would say nothing; no characters would give a bare
    // time stamp.
    if (stem.count('_') == stem.size())
        return "run";
    return stem;
}

QString journalFileName(const QString &subCode, const QDateTime &started)
{
    return safeFileStem(subCode) + "_" + started.toString("yyyyMMdd-HHmmss") + ".jsonl";
}

QString newJournalPath(const QString &folder, const QString &subCode, const QDateTime &started)
{
    const QString name = journalFileName(subCode, started);
    QString path = folder + "/" + name;
    const QString base = path.left(path.size() - int(qstrlen(".jsonl")));
    for (int k = 2; QFileInfo::exists(path); ++k)
        path = QString("%1-%2.jsonl").arg(base).arg(k);
    return path;
}

QString journalFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/runs";
}

QStringList listJournals(const QString &folder)
{
    QDir dir(folder);
    QStringList paths;
    for (const QString &name : dir.entryList({"*.jsonl"}, QDir::Files, QDir::Time | QDir::Reversed))
        paths << dir.filePath(name);
    return paths;
}

QString removeJournal(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QString();
    QFile f(path);
    if (!f.remove())
        return QString("cannot remove %1: %2").arg(path, f.errorString());
    return QString();
}

QString JournalWriter::open(const QString &path, qint64 keepBytes)
{
    close();
    if (path.isEmpty())
        return "no journal file name";
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QString("cannot create the folder %1").arg(folder);
    const bool existed = QFileInfo::exists(path);
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return QString("cannot open %1: %2").arg(path, file.errorString());
    if (existed && keepBytes >= 0 && keepBytes < file.size() && !file.resize(keepBytes)) {
        const QString reason = QString("cannot cut %1: %2").arg(path, file.errorString());
        file.close();
        return reason;
    }
    if (!existed)
        syncFolder(folder);
    return QString();
}

QString JournalWriter::append(const QByteArray &line)
{
    if (!file.isOpen())
        return "the journal is not open";
    const qint64 before = file.size();
    const QByteArray bytes = line + '\n';
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = QString("cannot write %1: %2").arg(path(), file.errorString());
        if (!file.resize(before))
            qWarning() << "Journal" << path() << "keeps a partial line:" << file.errorString();
        return reason;
    }
    if (syncDescriptor(file.handle()) != 0)
        return QString("cannot sync %1: %2")
            .arg(path(), QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
}

QString JournalWriter::remove()
{
    const QString p = path();
    close();
    return removeJournal(p);
}

void JournalWriter::close()
{
    if (file.isOpen())
        file.close();
}
