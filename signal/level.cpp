/*
 * Turns levels into linear factors and back, and words the message for stimuli that are too loud.
 * A peak from peakMagnitude goes to fitsFullScale and, when it does not fit, to clipText, which
 * derives the highest level that would. The functions share no state.
 */
#include "level.h"

#include <cmath>
#include <limits>

double splFactor(double levelDbSpl, double dbSplFullScaleSine, double standardRms)
{
    // The negated comparison also rejects a NaN RMS, which an empty standard gives.
    if (!std::isfinite(levelDbSpl) || !std::isfinite(dbSplFullScaleSine) || !(standardRms > 0.0) ||
        !std::isfinite(standardRms))
        return 0.0;
    // A level of 80 with a full-scale sine at 100 and a standard RMS of 0.7071 gives 0.1.
    const double factor =
        kFullScaleSineRms * std::pow(10.0, (levelDbSpl - dbSplFullScaleSine) / 20.0) / standardRms;
    return std::isfinite(factor) ? factor : 0.0;
}

double factorDbFs(double factor)
{
    if (!(factor > 0.0))
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(factor);
}

double peakMagnitude(const QVector<const QVector<double> *> &intervals)
{
    double peak = 0.0;
    for (const QVector<double> *v : intervals) {
        if (!v)
            continue;
        for (double x : *v) {
            const double a = std::abs(x);
            // A NaN is sent as 0 (see float32leBytes); it does not clip.
            if (a > peak)
                peak = a;
        }
    }
    return peak;
}

bool fitsFullScale(double peak)
{
    // A peak of 1.00000005 rounds to 1.0f and fits; 1.0000001 rounds to the next float above 1 and
    // does not.
    return static_cast<float>(peak) <= 1.0f;
}

double peakDbFs(double peak)
{
    return factorDbFs(peak);
}

double highestFittingDbFs(double appliedDbFs, double peak)
{
    return appliedDbFs - peakDbFs(peak);
}

QString dbFsText(double db, int round)
{
    // For 6.0206 dB, tenths is 60.206: rounding down shows +6.0, rounding up +6.1.
    double tenths = db * 10.0;
    // A level a hair off a tenth (from the logarithm) is that tenth.
    tenths = round < 0   ? std::floor(tenths + 1e-9)
             : round > 0 ? std::ceil(tenths - 1e-9)
                         : std::round(tenths);
    const double v = tenths / 10.0;
    QString s = QString::number(v, 'f', 1);
    if (v > 0.0)
        s.prepend('+');
    else if (s == QLatin1String("-0.0"))
        s = QStringLiteral("0.0");
    return s + QStringLiteral(" dB FS");
}

QString clipText(double peak, double appliedDbFs, double levelDbSpl)
{
    // A peak of 2 at 0 dB FS allows -6.0206, shown as -6.1 so that it still fits.
    QString highest = dbFsText(highestFittingDbFs(appliedDbFs, peak), -1);
    if (std::isfinite(levelDbSpl)) {
        // The same step down in the unit the level was typed in.
        const double spl = std::floor((levelDbSpl - peakDbFs(peak)) * 10.0 + 1e-9) / 10.0;
        highest += QString(" (%1 dB SPL)").arg(QString::number(spl, 'f', 1));
    }
    return QString("The stimulus would exceed full scale: its peak would be %1. The highest "
                   "\"Level\" that fits is %2. Nothing was played.")
        .arg(dbFsText(peakDbFs(peak), +1), highest);
}
