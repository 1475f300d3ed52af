#pragma once

#include <QPair>
#include <QPointF>
#include <QString>
#include <QVector>

// What the charts show, computed apart from the chart objects.

// Sets *points to (x[j], y[j]) for j below nPoints, but never past the end of
// x or y: only points that exist are plotted. Returns the number of points.
int fillPoints(QVector<QPointF> *points, const QVector<double> &x, const QVector<double> &y,
               int nPoints);

// [smallest, largest] finite value of v; {0, 0} when v holds none.
QVector<double> valueRange(const QVector<double> &v);

// An axis range Qt can draw. A degenerate range [v, v] (an all-zero or empty
// stimulus) collapses a value axis, with neither labels nor curve, so it is
// widened to [v - h, v + h], h = |v|, or 1 for v = 0. Other ranges pass as
// they are.
QPair<double, double> displayRange(double lo, double hi);

// End of a waveform chart's time axis, nPoints / fs * 1000 ms; 0 for a
// sampling rate that is not positive and finite.
double timeAxisEndMs(int nPoints, double fs);

// The trend chart's value for the trial just answered, in display units:
// md[1] * 100 (%) for modulation depth (mainParameter 1), otherwise
// fd[1] * cf[0] (Hz) for a frequency difference.
double trendValue(int mainParameter, double mdDev, double fdDev, double cfStd);

// The value axis rule after a value was appended as entry number count of the
// trend (count counted from 1). The first value sets both ends and leaves the
// axis as it is; later values widen [*yMin, *yMax] to include themselves.
// Returns true when the axis range must be set to the new [*yMin, *yMax].
bool updateTrendRange(double value, int count, double *yMin, double *yMax);

// Title of the trend's value axis: "Frequency difference (Hz)" for
// mainParameter 0, "Modulation Depth (%)" for 1, current for anything else.
QString trendAxisTitle(int mainParameter, const QString &current);

// Trial axis of the trend after nTrials trials: range 0 ... nTrials with one
// tick (grid line) per trial. Qt needs a non-empty range and two ticks, so
// fewer than one trial gives 0 ... 1 with 2 ticks.
// Its labels number every trial up to kTrialsLabelledOneByOne trials; beyond,
// every labelStep-th (2, 5, 10, 20, 50, …), so that at most that many show.
constexpr int kTrialsLabelledOneByOne = 20;
struct TrialAxis
{
    double max = 1.0;
    int tickCount = 2;
    int labelStep = 1;
};
TrialAxis trialAxis(int nTrials);

// A log value axis of the trend from lo to hi (the smallest and largest value
// drawn, both > 0): its ends rounded outwards to 1, 2 or 5 × 10^k, and a tick
// at each such value from end to end. Where that would give more than
// kLogTicksMost ticks, ends and ticks are powers of ten only. Equal ends are
// widened by one step each way (10 ... 10 gives 5 ... 20). Without a value
// to draw (lo or hi not finite and > 0) the axis spans 1 ... 100.
constexpr int kLogTicksMost = 10;
struct LogAxis
{
    double min = 1.0;
    double max = 100.0;
    QVector<double> ticks;
};
LogAxis logAxis(double lo, double hi);

// A tick's label: the value's shortest decimals ("0.5", "2", "1000").
QString logTickLabel(double tick);
