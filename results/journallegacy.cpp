#include "journallegacy.h"

#include "jsonfields.h"

#include <QJsonValue>

// Journals of format 1 (program versions up to 0.6.2) held Data's own members
// under their own names and units (fractions, seconds, radians as well as
// degrees). A run interrupted before an upgrade is resumed from them.
namespace {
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

} // namespace

QString readLegacySettings(const QJsonObject &s, Data &d)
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
