/*
 * Gathers a run's settings, equipment and results into one JSON object and writes it beside the
 * results file. Fractions from data are multiplied by one scale to give Hz or percent, and the
 * deviant's start is rebuilt in a copy, since the track moves the values in data. The optional
 * objects of run leave their key out when empty.
 */
#include "description.h"

#include "journal.h"
#include "resultsfile.h"
#include "settingsobject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <cmath>

namespace {
// Six significant digits, as the listener window shows them; null for a value
// that is not a number.
QJsonValue asShown(double v)
{
    if (!std::isfinite(v))
        return QJsonValue(QJsonValue::Null);
    return QString::number(v, 'g', 6).toDouble();
}

} // namespace

QByteArray descriptionText(const Data &data, const DescriptionRun &run)
{
    const double cf0 = data.cf.value(0);
    // A fraction of 0.05 is shown as 50 Hz for a carrier of 1000 Hz, or as 5 %.
    const double scale = data.mainParameter == 0 ? cf0 : 100.0;

    // The deviant as it started: the first trial presented the start value.
    Data start = data;
    // Vectors too short to hold a deviant at index 1 leave the copy as it is.
    if (!data.records.isEmpty() && start.md.size() > 1 && start.fd.size() > 1 &&
        start.cf.size() > 1) {
        const double first = data.records.first().parameterValue;
        if (data.mainParameter == 1) {
            start.md[1] = first;
        } else if (data.mainParameter == 0) {
            start.fd[1] = first;
            // The carrier is derived again, or the settings would pair the first difference with
            // the carrier of a later trial.
            start.cf[1] = (1 - first) * cf0;
        }
    }

    QJsonArray reversals;
    // reversalValues can have more slots than reversals, so the count limits the list, and the
    // size limits a count that is too large.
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
    d["calibration"] = calibrationValue(data.calibration);
    // qint64 holds every 32-bit unsigned seed, where an int would turn those from 2^31 up
    // negative.
    d["randomSeed"] = qint64(run.seed);
    d["trials"] = data.records.size();
    d["reversalValues"] = reversals;
    d["threshold"] = run.completed ? asShown(data.threshold * scale) : QJsonValue(QJsonValue::Null);
    d["thresholdUnit"] = data.mainParameter == 0 ? "Hz" : "%";
    d["meanReactionTimeMs"] = data.records.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                     : asShown(rtSum / data.records.size());
    d["medianReactionTimeMs"] = asShown(medianReactionTime(data.records));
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
    // For "a.b/run" the dot at 1 comes before the slash at 3, so the folder's dot is not taken for
    // an extension. Without a slash its position is -1 and the same test works.
    const int dot = resultsPath.lastIndexOf('.');
    // A dot that starts the name (".txt") marks a hidden file, not an extension.
    const bool hasExtension = dot > slash + 1;
    const QString stem = hasExtension ? resultsPath.left(dot) : resultsPath;
    // Without this case "run.json" would map to itself and the description would replace the
    // results.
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
