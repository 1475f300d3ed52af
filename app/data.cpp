/*
 * Computes sample counts from durations and completes the default settings with the values derived
 * from them, such as phases in radians.
 */
#include "data.h"

#include <QStandardPaths>

#include <cmath>
#include <limits>

int sampleCount(double fs, double durSeconds)
{
    const double n = std::floor(fs * durSeconds);
    // Written as a negation so that NaN, which fails every comparison, gives 0 like a negative
    // product.
    if (!(n >= 0.0))
        return 0;
    if (n >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(n);
}

Data::Data()
{
    filePath = QString("%1").arg(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    fileName = subCode + QStringLiteral(".txt");
    nSamples = {sampleCount(fs, dur[0]), sampleCount(fs, dur[1])};
    cfPhase = {cfPhaseDeg[0] * kDegToRad, cfPhaseDeg[1] * kDegToRad};
    fmPhase = {fmPhaseDeg[0] * kDegToRad, fmPhaseDeg[1] * kDegToRad};
    reversalValues = QVector<double>(nReversals, 0.0);
}
