#pragma once

#include "description.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QString>

#include <cmath>

// A run's description as the program writes it, for fixture folders of the
// runs window, its tests and its benchmark.
struct DescribedRun
{
    QString subject = "SUB001";
    int sesType = 1;       // "test"
    int soundType = 1;     // "noise"
    int mainParameter = 1; // "modulation depth"
    int sesNum = 1;
    double threshold = 10; // in the shown unit (% or Hz)
    bool completed = true;
    int trials = 40;
    double meanReactionTimeMs = 800;
    double levelDbFs = 0;
    int noiseMode = 1;
    QDateTime started = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::OffsetFromUTC, 3600);
    // The fitted threshold and its interval (shown unit); none when NaN.
    double fitThreshold = std::nan("");
    double ciLow = std::nan("");
    double ciHigh = std::nan("");
    // The description's `playback`; none when empty.
    QJsonObject playback;
};

// The description's bytes.
inline QByteArray describedRunText(const DescribedRun &r)
{
    Data d;
    d.subCode = r.subject;
    d.sesType = r.sesType;
    d.soundType = r.soundType;
    d.mainParameter = r.mainParameter;
    d.sesNum = r.sesNum;
    d.levelDbFs = r.levelDbFs;
    d.noiseMode = r.noiseMode;
    const double scale = r.mainParameter == 0 ? d.cf[0] : 100.0;
    for (int k = 0; k < r.trials; ++k) {
        Record rec;
        rec.parameterValue = (r.mainParameter == 0 ? 0.05 : 0.5) * (k == 0 ? 1 : 0.7);
        rec.stimPosition = 2 + k % 2;
        rec.response = 2;
        rec.correctness = rec.response == rec.stimPosition;
        rec.reactionTime = r.meanReactionTimeMs + (k % 2 ? 50 : -50) * (r.trials % 2 ? 0 : 1);
        d.records.append(rec);
    }
    d.reversalCount = r.completed ? d.nReversals : d.nReversals / 2;
    for (int k = 0; k < d.reversalCount; ++k)
        d.reversalValues[k] = r.threshold / scale * (k % 2 ? 1.1 : 0.9);
    d.threshold = r.threshold / scale;
    DescriptionRun info;
    info.programVersion = "0.6.2";
    info.started = r.started;
    info.finished = r.started.addSecs(600);
    info.completed = r.completed;
    info.device = "Null Output";
    info.sampleRate = 40000;
    info.seed = 12345;
    info.resultsFile =
        QString("%1_%2%3_%4_%5.txt")
            .arg(r.subject, d.sesTypes.value(r.sesType))
            .arg(r.sesNum, 3, 10, QChar('0'))
            .arg(d.soundTypes.value(r.soundType), d.mainParameters.value(r.mainParameter));
    if (std::isfinite(r.fitThreshold))
        info.analysis = QJsonObject{
            {"fit",
             QJsonObject{{"threshold", r.fitThreshold}, {"ciLow", r.ciLow}, {"ciHigh", r.ciHigh}}}};
    info.playback = r.playback;
    return descriptionText(d, info);
}

// Writes the description into `folder` (created) as `name`; its path, or
// an empty string when it could not be written.
inline QString writeDescribedRun(const QString &folder, const QString &name, const DescribedRun &r)
{
    QDir().mkpath(folder);
    const QString path = folder + "/" + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(describedRunText(r)) < 0)
        return QString();
    return path;
}
