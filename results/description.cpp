#include "description.h"

#include "journal.h"
#include "resultsfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <cmath>

namespace {
// Values converted to the shown unit carry binary noise (0.6 s x 1000);
// twelve significant digits keep every digit typed in the panel.
double clean(double v)
{
    return QString::number(v, 'g', 12).toDouble();
}

// Six significant digits, as the listener window shows them; null for a value
// that is not a number.
QJsonValue asShown(double v)
{
    if (!std::isfinite(v))
        return QJsonValue(QJsonValue::Null);
    return QString::number(v, 'g', 6).toDouble();
}

QJsonObject stimulus(const Data &d, int i, double md, double fd, double cf)
{
    QJsonObject s;
    s["carrierFrequencyHz"] = clean(cf);
    s["modulationFrequencyHz"] = clean(d.fm.value(i));
    s["modulationDepthPercent"] = clean(md * 100);
    s["frequencyDifferenceHz"] = clean(fd * d.cf.value(0));
    s["durationMs"] = clean(d.dur.value(i) * 1000);
    s["amplitude"] = clean(d.amp.value(i));
    s["carrierPhaseDeg"] = clean(d.cfPhaseDeg.value(i));
    s["modulationPhaseDeg"] = clean(d.fmPhaseDeg.value(i));
    return s;
}
} // namespace

QJsonObject settingsObject(const Data &data)
{
    QJsonObject settings;
    settings["sessionType"] = data.sesTypes.value(data.sesType);
    settings["soundType"] = data.soundTypes.value(data.soundType);
    settings["mainParameter"] = data.mainParameters.value(data.mainParameter);
    settings["standard"] = stimulus(data, 0, data.md.value(0), data.fd.value(0), data.cf.value(0));
    settings["deviant"] = stimulus(data, 1, data.md.value(1), data.fd.value(1), data.cf.value(1));
    settings["reversals"] = data.nReversals;
    settings["reversalsToCalculate"] = data.nReversalsToCalc;
    settings["silentIntervalMs"] = clean(data.silentInterval * 1000);
    settings["samplingRateHz"] = clean(data.fs);
    settings["subjectCode"] = data.subCode;
    settings["sessionNumber"] = data.sesNum;
    settings["nSamples"] = QJsonArray{data.nSamples.value(0), data.nSamples.value(1)};
    settings["resetMdFd"] = data.resetMdFd;
    settings["noise"] = data.noiseModes.value(data.noiseMode);
    settings["rampsMs"] = clean(data.rampDur * 1000);
    settings["levelDbFs"] = clean(data.levelDbFs);
    settings["levelUnit"] = data.levelUnit == 1 ? "dB SPL" : "dB FS";
    settings["levelDbSpl"] =
        data.levelUnit == 1 ? clean(data.levelDbSpl) : QJsonValue(QJsonValue::Null);
    settings["normalizePeak"] = data.normalizePeak;
    settings["equalizeRms"] = data.equalizeRms;
    settings["feedback"] = data.feedbackModes.value(data.feedback);
    settings["listenerScreen"] = data.listenerScreen;
    settings["fullScreen"] = data.fullScreen;
    settings["showResult"] = data.showResult;
    settings["output"] = data.outputDevice;
    settings["ear"] = data.ears.value(data.ear, data.ears.value(0));
    settings["track"] = QJsonObject{{"targetPercent", data.track.targetPercent},
                                    {"stepDownDb", data.track.stepDownDb},
                                    {"stepDownFineDb", data.track.stepDownFineDb},
                                    {"trialLimit", data.track.trialLimit}};
    return settings;
}

QByteArray descriptionText(const Data &data, const DescriptionRun &run)
{
    const double cf0 = data.cf.value(0);
    const double scale = data.mainParameter == 0 ? cf0 : 100.0;

    // The deviant as it started: the first trial presented the start value.
    Data start = data;
    if (!data.records.isEmpty() && start.md.size() > 1 && start.fd.size() > 1 &&
        start.cf.size() > 1) {
        const double first = data.records.first().parameterValue;
        if (data.mainParameter == 1) {
            start.md[1] = first;
        } else if (data.mainParameter == 0) {
            start.fd[1] = first;
            start.cf[1] = (1 - first) * cf0;
        }
    }

    QJsonArray reversals;
    const int nReversals = std::min(std::max(data.reversalCount, 0), data.reversalValues.size());
    for (int k = 0; k < nReversals; ++k)
        reversals.append(QString::number(data.reversalValues[k] * scale, 'f', 6).toDouble());

    double rtSum = 0.0;
    for (const Record &r : data.records)
        rtSum += r.reactionTime;

    QJsonObject d;
    d["program"] = QJsonObject{{"name", "fdmd"}, {"version", run.programVersion}};
    d["qtVersion"] = QString::fromLatin1(qVersion());
    d["started"] = isoTimeWithOffset(run.started);
    d["finished"] = isoTimeWithOffset(run.finished);
    d["completed"] = run.completed;
    d["settings"] = settingsObject(start);
    const QString ear = data.ears.value(data.ear, data.ears.value(0));
    d["audio"] = QJsonObject{{"device", run.device},
                             {"sampleRate", run.sampleRate},
                             {"sampleFormat", "float32le"},
                             {"ear", ear},
                             {"channels", data.ear == 0 ? 1 : 2}};
    const ChainCalibration &c = data.calibration;
    d["calibration"] = c.valid() ? QJsonValue(QJsonObject{
                                       {"device", c.device},
                                       {"ear", c.ear},
                                       {"dbSplFullScaleSine", clean(c.dbSplFullScaleSine)},
                                       {"toneHz", clean(c.toneHz)},
                                       {"date", c.date},
                                   })
                                 : QJsonValue(QJsonValue::Null);
    d["randomSeed"] = qint64(run.seed);
    d["trials"] = data.records.size();
    d["reversalValues"] = reversals;
    d["threshold"] = run.completed ? asShown(data.threshold * scale) : QJsonValue(QJsonValue::Null);
    d["thresholdUnit"] = data.mainParameter == 0 ? "Hz" : "%";
    d["meanReactionTimeMs"] = data.records.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                     : asShown(rtSum / data.records.size());
    d["resultsFile"] = run.resultsFile;
    d["resumed"] = run.resumed;
    if (!run.analysis.isEmpty())
        d["analysis"] = run.analysis;
    if (!run.block.isEmpty())
        d["block"] = run.block;
    if (!run.interleaving.isEmpty())
        d["interleaving"] = run.interleaving;
    if (!run.playback.isEmpty())
        d["playback"] = run.playback;
    return QJsonDocument(d).toJson(QJsonDocument::Indented);
}

QString descriptionPath(const QString &resultsPath)
{
    const int slash = resultsPath.lastIndexOf('/');
    const int dot = resultsPath.lastIndexOf('.');
    // A dot that starts the name (".txt") marks a hidden file, not an extension.
    const bool hasExtension = dot > slash + 1;
    const QString stem = hasExtension ? resultsPath.left(dot) : resultsPath;
    if (hasExtension && resultsPath.mid(dot + 1).compare("json", Qt::CaseInsensitive) == 0)
        return stem + ".description.json";
    return stem + ".json";
}

QString writeDescriptionFile(const QString &resultsPath, const Data &data,
                             const DescriptionRun &run)
{
    if (resultsPath.isEmpty())
        return "no results file name";
    // Same rules as the results file: folders created, replaced only whole.
    return writeResultsFile(descriptionPath(resultsPath), descriptionText(data, run));
}
