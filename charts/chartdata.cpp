/*
 * Turns stimulus samples and trial results into points, ranges and tick settings, using plain
 * values and no chart objects. The functions keep no state; updateTrendRange() works on the ends
 * its caller holds.
 */
#include "chartdata.h"

#include <algorithm>
#include <cmath>

int fillPoints(QVector<QPointF> *points, const QVector<double> &x, const QVector<double> &y,
               int nPoints)
{
    if (!points)
        return 0;
    // A negative count becomes 0, which empties the points.
    const int n = std::max(0, std::min({nPoints, x.size(), y.size()}));
    points->resize(n);
    QPointF *p = points->data();
    for (int j = 0; j < n; ++j)
        p[j] = QPointF(x[j], y[j]);
    return n;
}

QVector<double> valueRange(const QVector<double> &v)
{
    bool any = false;
    double lo = 0.0;
    double hi = 0.0;
    for (double x : v) {
        if (!std::isfinite(x))
            continue;
        // The first finite value sets both ends, so {3, 5} gives [3, 5] and the initial zeros do
        // not count.
        if (!any) {
            lo = hi = x;
            any = true;
        } else if (x < lo) {
            lo = x;
        } else if (x > hi) {
            hi = x;
        }
    }
    return {lo, hi};
}

QPair<double, double> displayRange(double lo, double hi)
{
    if (lo != hi)
        return {lo, hi};
    const double h = lo == 0.0 ? 1.0 : std::abs(lo);
    return {lo - h, lo + h};
}

double timeAxisEndMs(int nPoints, double fs)
{
    // Written as a negation so that NaN is refused as well.
    if (!(fs > 0.0) || !std::isfinite(fs))
        return 0.0;
    return nPoints / fs * 1000.0;
}

double trendValue(int mainParameter, double mdDev, double fdDev, double cfStd)
{
    return mainParameter == 1 ? mdDev * 100.0 : fdDev * cfStd;
}

bool updateTrendRange(double value, int count, double *yMin, double *yMax)
{
    if (count == 1) {
        *yMin = value;
        *yMax = value;
        return false;
    }
    bool changed = false;
    if (value > *yMax) {
        *yMax = value;
        changed = true;
    }
    if (*yMin > value) {
        *yMin = value;
        changed = true;
    }
    return changed;
}

QString trendAxisTitle(int mainParameter, const QString &current)
{
    if (mainParameter == 1)
        return QStringLiteral("Modulation Depth (%)");
    if (mainParameter == 0)
        return QStringLiteral("Frequency difference (Hz)");
    return current;
}

TrialAxis trialAxis(int nTrials)
{
    TrialAxis a;
    if (nTrials >= 1) {
        a.max = nTrials;
        a.tickCount = nTrials + 1;
    }
    // Tries 1, 2, 5, 10, 20, 50 and so on until at most kTrialsLabelledOneByOne steps cover the
    // run. With 130 trials, step 5 reaches 100 and is too small, step 10 reaches 200, so labelStep
    // is 10.
    for (int scale = 1; scale <= nTrials; scale *= 10)
        for (int step : {scale, 2 * scale, 5 * scale})
            if (nTrials <= kTrialsLabelledOneByOne * step) {
                a.labelStep = step;
                return a;
            }
    return a;
}
