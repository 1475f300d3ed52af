/*
 * Plain calculations behind the charts: point lists, axis ranges, tick positions and labels, with
 * no chart object involved. Nothing is kept between calls; the running range of the trend belongs
 * to the caller and is changed through pointers. Bad input (a null target, an unusable sampling
 * rate, a log range with no positive values) gives a harmless default instead of an error.
 */
#include "chartdata.h"

#include <algorithm>
#include <cmath>

int fillPoints(QVector<QPointF> *points, const QVector<double> &x, const QVector<double> &y,
               int nPoints)
{
    if (!points)
        return 0;
    // The outer max turns a negative nPoints into 0 before resize sees it. With nPoints 500, 400 x
    // values and 450 y values, 400 points are made.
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
        // The first finite value seeds both ends, so the initial zeros do not leak into the
        // result: {3, 5} gives {3, 5}, not {0, 5}.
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
    // 5 ... 5 becomes 0 ... 10, -3 ... -3 becomes -6 ... 0, and 0 ... 0 becomes -1 ... 1.
    const double h = lo == 0.0 ? 1.0 : std::abs(lo);
    return {lo - h, lo + h};
}

double timeAxisEndMs(int nPoints, double fs)
{
    // Written as a negated comparison so that NaN, which fails every ordering, is caught too.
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
    // Taking over both ends drops the placeholder range: after 30 then 40 the range is 30 ... 40,
    // not 0 ... 100.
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
    // Steps are tried in the order 1, 2, 5, 10, 20, 50 and so on, and the first that leaves few
    // enough labels wins. For 45 trials, 20 * 1 and 20 * 2 are too small and 20 * 5 suffices, so
    // every fifth trial is labelled.
    for (int scale = 1; scale <= nTrials; scale *= 10)
        for (int step : {scale, 2 * scale, 5 * scale})
            if (nTrials <= kTrialsLabelledOneByOne * step) {
                a.labelStep = step;
                return a;
            }
    return a;
}

namespace {
// The round values 1, 2, 5 × 10^k numbered i = 3k + {0, 1, 2}; with
// `decades`, 10^i.
double roundValue(int i, bool decades)
{
    static const double mantissas[] = {1.0, 2.0, 5.0};
    // Integer division truncates towards zero, so negative numbers need their own rounding down to
    // keep the mantissa index in 0 ... 2. For i = -1, k is -1 and the index is 2, giving 5 / 10 =
    // 0.5.
    const int k = decades ? i : (i >= 0 ? i / 3 : -((2 - i) / 3));
    const double mantissa = decades ? 1.0 : mantissas[i - 3 * k];
    // Powers of ten up to 10^22 are exact; dividing by one rounds correctly
    // (2 / 10 is the double nearest 0.2, 2 * 0.1 need not be).
    return k >= 0 ? mantissa * std::pow(10.0, k) : mantissa / std::pow(10.0, -k);
}

// The number of the largest round value <= v (up) or the smallest >= v,
// a value within a relative 1e-9 of a round one counting as that one.
int roundIndex(double v, bool decades, bool up)
{
    const double tolerance = 1e-9;
    // The logarithm only gives a starting point, v's decade; the two loops correct it. For v = 30
    // the start is 10, the second loop moves to 20, and `up` then moves on to 50. v must be
    // positive and finite.
    int i = int(std::floor(std::log10(v))) * (decades ? 1 : 3);
    while (roundValue(i, decades) > v * (1 + tolerance))
        --i;
    while (roundValue(i + 1, decades) <= v * (1 + tolerance))
        ++i;
    if (up && roundValue(i, decades) < v * (1 - tolerance))
        ++i;
    return i;
}
} // namespace

LogAxis logAxis(double lo, double hi)
{
    LogAxis a;
    if (!(std::isfinite(lo) && std::isfinite(hi) && lo > 0.0 && hi > 0.0))
        lo = 1.0, hi = 100.0;
    if (lo > hi)
        std::swap(lo, hi);
    // The first pass tries 1, 2, 5 steps, the second powers of ten, which has no tick limit and so
    // always ends the loop. 3 ... 700 gives nine ticks from 2 to 1000; 3 ... 7000 would need
    // twelve, so it becomes 1 ... 10000 with five.
    for (bool decades : {false, true}) {
        int first = roundIndex(lo, decades, false);
        int last = roundIndex(hi, decades, true);
        if (first == last)
            --first, ++last;
        if (!decades && last - first + 1 > kLogTicksMost)
            continue;
        a.min = roundValue(first, decades);
        a.max = roundValue(last, decades);
        a.ticks.clear();
        for (int i = first; i <= last; ++i)
            a.ticks.append(roundValue(i, decades));
        break;
    }
    return a;
}

QString logTickLabel(double tick)
{
    return QString::number(tick, 'g', 12);
}
