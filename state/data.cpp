/*
 * Decides when a run is over, summarises its reaction times and supplies a run's starting values.
 * The Data constructor uses the folder and sample count helpers to fill the fields that depend on
 * other defaults.
 */
#include "data.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <limits>

bool runFinished(const Data &data)
{
    return (endsAtReversals(data.track) && data.reversalCount >= data.nReversals) ||
           trialLimitReached(data.track, data.records.size());
}

double medianReactionTime(const QVector<Record> &records)
{
    // Sorting works on a copy, so the records keep their order.
    QVector<double> times;
    for (const Record &r : records)
        times.append(r.reactionTime);
    if (times.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(times.begin(), times.end());
    const int n = times.size();
    // An even count averages the middle pair: 300, 400, 500 and 900 ms give 450.
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

int sampleCount(double fs, double durSeconds)
{
    const double n = std::floor(fs * durSeconds);
    // Negated so that NaN, which fails every ordered comparison, also yields 0.
    if (!(n >= 0.0))
        return 0;
    // Converting a double beyond int's range is undefined, so large products are capped first.
    if (n >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(n);
}

QString firstExistingFolder(const QStringList &candidates)
{
    for (const QString &c : candidates)
        if (!c.isEmpty() && QFileInfo(c).isDir())
            return c;
    return candidates.isEmpty() ? QDir::homePath() : candidates.last();
}

QString defaultResultsFolder()
{
    // A fresh account may have no desktop folder yet.
    return firstExistingFolder({QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
                                QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                QDir::homePath()});
}

Data::Data()
{
    filePath = defaultResultsFolder();
    fileName = subCode + QStringLiteral(".txt");
    // Computed once from the defaults, 24000 samples each (40000 * 0.6); a later change to fs or
    // dur does not update it.
    nSamples = {sampleCount(fs, dur[0]), sampleCount(fs, dur[1])};
    cfPhase = {cfPhaseDeg[0] * kDegToRad, cfPhaseDeg[1] * kDegToRad};
    fmPhase = {fmPhaseDeg[0] * kDegToRad, fmPhaseDeg[1] * kDegToRad};
    reversalValues = QVector<double>(nReversals, 0.0);
}
