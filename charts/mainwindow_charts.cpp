/*
 * Builds and refreshes the four signal charts (waveform and spectrum, standard and deviant) and
 * the response trend. The display functions make whatever series, axes, chart or view is still
 * null and reuse the rest; updateWav and updateFFT put new data into finished charts and fall back
 * on display when a view is missing. genFFT must run before the spectra are shown, as it fills the
 * axis, amplitudes and bin counts they read. The trend grows by a point in updateTrend, is rebuilt
 * from data.records in restoreTrend and emptied in resetTrend, with trendX, trendY, trendYMin and
 * trendYMax kept in step with the series.
 */
#include "mainwindow.h"

#include "chartdata.h"
#include "runprogress.h"
#include "spectrum.h"
#include "trendlogaxis.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPainter>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <memory>

using namespace QtCharts;

namespace {
void setAxisRange(QValueAxis *axis, double lo, double hi)
{
    const QPair<double, double> r = displayRange(lo, hi);
    axis->setRange(r.first, r.second);
}

void setAxisRange(QValueAxis *axis, const QVector<double> &range)
{
    // value() gives 0 for a missing entry, so an empty vector acts as 0 ... 0 and is widened to -1
    // ... 1.
    setAxisRange(axis, range.value(0), range.value(1));
}

// New points and axis ranges for a chart, with one pass over its curve. Qt
// recomputes a whole curve (and its stroked outline) for every range change
// of a chart that holds points, so the points are taken out while the ranges
// are set and handed back in one replace.
void refreshSeries(QLineSeries *series, const QVector<QPointF> &points, QValueAxis *axisX,
                   QPair<double, double> rangeX, QValueAxis *axisY, const QVector<double> &rangeY)
{
    series->clear();
    // Without a horizontal axis rangeX is not read, so callers can pass {} for it.
    if (axisX)
        setAxisRange(axisX, rangeX.first, rangeX.second);
    setAxisRange(axisY, rangeY);
    series->replace(points);
}

QValueAxis *newAxis(const QString &title, const QFont &labelsFont, const QFont &titleFont)
{
    // The axis has no parent yet; it belongs to nobody until newChart adds it to a chart.
    auto *axis = new QValueAxis;
    axis->setLabelsFont(labelsFont);
    axis->setTitleFont(titleFont);
    axis->setTitleText(title);
    return axis;
}

// The chart takes ownership of the series and the axes.
QChart *newChart(QLineSeries *series, QValueAxis *axisX, QValueAxis *axisY, const QString &title,
                 const QFont &titleFont, int minimumWidth)
{
    auto *chart = new QChart;
    // The series and each axis must be in the chart before attachAxis can join them. An unattached
    // series would not follow the axis range.
    chart->addSeries(series);
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    chart->setTitleFont(titleFont);
    chart->setTitle(title);
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setSizePolicy(
        QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred, QSizePolicy::DefaultType));
    chart->setMinimumWidth(minimumWidth);
    return chart;
}

// The view takes ownership of the chart; the layout reparents the view.
QChartView *newView(QChart *chart, QGridLayout *grid, int row, int column, int rowSpan,
                    int columnSpan)
{
    auto *view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing, true);
    grid->addWidget(view, row, column, rowSpan, columnSpan);
    return view;
}
} // namespace

void MainWindow::updateNPointsToPlot()
{
    // The duration asked for is capped at the stimulus's own sample count. The same number later
    // sets the end of the time axis, so curve and axis end together.
    for (int i = 0; i < 2; ++i)
        data.nPointsToPlot[i] = std::min(sampleCount(data.fs, data.durToPlot[i]), data.nSamples[i]);
}

void MainWindow::genFFT()
{
    // Made once and kept, because it holds the transform plans; a new one for each call would plan
    // every length again.
    if (!spectrumTransform)
        spectrumTransform = std::make_shared<SpectrumTransform>();
    // Laid out for the stimuli as built, whatever rate and durations the
    // panel had before.
    const QVector<int> built{wavStd.size(), wavDev.size()};
    const SpectrumLayout layout = spectrumLayout(data.fs, built[0], built[1], data.freqToPlot);
    nFFT = {layout.n, layout.n};
    data.nFreqPointsToPlot = {layout.points[0], layout.points[1]};
    // fill() also resizes, which is needed here because computeSpectra keeps the sizes it finds.
    // With n = 4410 at 44100 Hz each vector gets 2205 entries, 10 Hz apart. With n = 1 they are
    // empty and no points are drawn.
    const int half = int(layout.n / 2);
    for (QVector<double> *v : {&freqAxis, &ampSpectrumStd, &ampSpectrumDev})
        v->fill(0.0, half);
    // The results go straight into the window's members through these pointers. Only the three
    // vectors above are resized here; fftDuration and freqResolution must already have their two
    // entries.
    SpectraOutputs out;
    out.fftDuration = &fftDuration;
    out.freqResolution = &freqResolution;
    out.freqAxis = &freqAxis;
    out.ampSpectrumStd = &ampSpectrumStd;
    out.ampSpectrumDev = &ampSpectrumDev;
    computeSpectra(spectrumTransform.get(), data.fs, built, nFFT, wavStd, wavDev, out);
}

namespace {
// The members that make up one of the four signal charts, so that the
// waveforms and the spectra, standard and deviant, are built by one code.
struct SignalChart
{
    // The pointer members are references to pointers, so that an object made in showSignalChart is
    // stored in the window and found again at the next display. With plain pointers each display
    // would build a second chart. The struct only borrows, so it must not outlive the call it is
    // made for.
    QLineSeries *&series;
    QVector<QPointF> &points;
    const QVector<double> &x;
    const QVector<double> &y;
    int nPoints;
    QVector<double> &range; // of y, for its axis
    QValueAxis *&axisX;
    QValueAxis *&axisY;
    QChart *&chart;
    QChartView *&view;
    const char *title;
    int row;
    int column;
};

// The horizontal axis: its title and the end of its range, which is set on
// every display, or only when the axis is made (`fixed`, with whole numbers).
struct SignalAxis
{
    const char *title;
    double end;
    bool fixed;
};

// Borrows the window's fonts for the length of one display call.
struct ChartFonts
{
    const QFont &labels;
    const QFont &title;
    const QFont &chartTitle;
};

// Shows y over x in the chart, making whatever part of it does not exist yet.
void showSignalChart(const SignalChart &c, const SignalAxis &x, const ChartFonts &fonts,
                     QGridLayout *grid)
{
    if (!c.series)
        c.series = new QLineSeries;
    // The window keeps the point list as well as the series, and fillPoints shortens it when there
    // are fewer x or y values than nPoints.
    fillPoints(&c.points, c.x, c.y, c.nPoints);
    c.series->replace(c.points);
    // The range covers the whole of y, not just the points drawn: a spectral peak above the
    // highest plotted frequency still sets the height of the axis.
    c.range = valueRange(c.y);
    if (!c.axisX) {
        c.axisX = newAxis(x.title, fonts.labels, fonts.title);
        if (x.fixed) {
            setAxisRange(c.axisX, 0.0, x.end);
            c.axisX->setLabelFormat("%.0f");
        }
    }
    // An end of 0 (no points, or an unusable sampling rate) is widened by setAxisRange to -1 ...
    // 1.
    if (!x.fixed)
        setAxisRange(c.axisX, 0.0, x.end);
    if (!c.axisY)
        c.axisY = newAxis("Amplitude", fonts.labels, fonts.title);
    setAxisRange(c.axisY, c.range);
    // This comes after the series and both axes exist, since newChart attaches them. A chart that
    // already exists holds these same objects, so nothing is attached again.
    if (!c.chart)
        c.chart = newChart(c.series, c.axisX, c.axisY, c.title, fonts.chartTitle, 200);
    if (!c.view)
        c.view = newView(c.chart, grid, c.row, c.column, 1, 1);
}
} // namespace

void MainWindow::displayWav()
{
    // Must come first: the point counts feed both the number of points and the end of the time
    // axis below.
    updateNPointsToPlot();
    const ChartFonts fonts{fontAxisLabels, fontAxisTitle, fontChartTitle};
    // The values are matched to SignalChart's fields by position. Several neighbouring fields
    // share a type, so swapping two of them, or changing the field order, can still compile and
    // draw the wrong data.
    showSignalChart({seriesWavStd, pointsWavStd, timeAxis, wavStd, data.nPointsToPlot[0],
                     rangeWavStd, axisXWavStd, axisYWavStd, chartWavStd, chartViewWavStd,
                     "Time Waveform (standard)", 0, 0},
                    {"Time (ms)", timeAxisEndMs(data.nPointsToPlot[0], data.fs), false}, fonts,
                    gridLayoutCharts);
    showSignalChart({seriesWavDev, pointsWavDev, timeAxis, wavDev, data.nPointsToPlot[1],
                     rangeWavDev, axisXWavDev, axisYWavDev, chartWavDev, chartViewWavDev,
                     "Time Waveform (Deviant)", 0, 1},
                    {"Time (ms)", timeAxisEndMs(data.nPointsToPlot[1], data.fs), false}, fonts,
                    gridLayoutCharts);
}

void MainWindow::displayFFT()
{
    // The frequency axis keeps the range it was made with.
    const ChartFonts fonts{fontAxisLabels, fontAxisTitle, fontChartTitle};
    // The point count from genFFT covers the bins below freqToPlot: at 10 Hz per bin and a limit
    // of 1000 Hz that is 100 points, 0 ... 990 Hz.
    showSignalChart({seriesFFTStd, pointsFFTStd, freqAxis, ampSpectrumStd,
                     data.nFreqPointsToPlot[0], rangeFFTStd, axisXFFTStd, axisYFFTStd, chartFFTStd,
                     chartViewFFTStd, "Amplitude Spectrum (standard)", 1, 0},
                    {"Frequency (Hz)", data.freqToPlot[0], true}, fonts, gridLayoutCharts);
    showSignalChart({seriesFFTDev, pointsFFTDev, freqAxis, ampSpectrumDev,
                     data.nFreqPointsToPlot[1], rangeFFTDev, axisXFFTDev, axisYFFTDev, chartFFTDev,
                     chartViewFFTDev, "Amplitude Spectrum (Deviant)", 1, 1},
                    {"Frequency (Hz)", data.freqToPlot[1], true}, fonts, gridLayoutCharts);
}

void MainWindow::updateWav()
{
    // One missing view is enough to go through displayWav, which also loads the present data, so
    // nothing is left to do after it.
    if (!chartViewWavStd || !chartViewWavDev) {
        displayWav();
        return;
    }
    updateNPointsToPlot();
    fillPoints(&pointsWavStd, timeAxis, wavStd, data.nPointsToPlot[0]);
    fillPoints(&pointsWavDev, timeAxis, wavDev, data.nPointsToPlot[1]);
    rangeWavStd = valueRange(wavStd);
    rangeWavDev = valueRange(wavDev);
    refreshSeries(seriesWavStd, pointsWavStd, axisXWavStd,
                  {0.0, timeAxisEndMs(data.nPointsToPlot[0], data.fs)}, axisYWavStd, rangeWavStd);
    refreshSeries(seriesWavDev, pointsWavDev, axisXWavDev,
                  {0.0, timeAxisEndMs(data.nPointsToPlot[1], data.fs)}, axisYWavDev, rangeWavDev);
}

void MainWindow::updateFFT()
{
    if (!chartViewFFTStd || !chartViewFFTDev) {
        displayFFT();
        return;
    }
    // The bin counts must come from the same genFFT run as the amplitudes; fillPoints only guards
    // against reading past the end.
    fillPoints(&pointsFFTStd, freqAxis, ampSpectrumStd, data.nFreqPointsToPlot[0]);
    fillPoints(&pointsFFTDev, freqAxis, ampSpectrumDev, data.nFreqPointsToPlot[1]);
    rangeFFTStd = valueRange(ampSpectrumStd);
    rangeFFTDev = valueRange(ampSpectrumDev);
    // The frequency axes keep their range.
    refreshSeries(seriesFFTStd, pointsFFTStd, nullptr, {}, axisYFFTStd, rangeFFTStd);
    refreshSeries(seriesFFTDev, pointsFFTDev, nullptr, {}, axisYFFTDev, rangeFFTDev);
}

// Makes the trend's objects without adding any points, so it can be called again at any time. On a
// finished chart only the title of the value axis is refreshed.
void MainWindow::displayTrend()
{
    if (!seriesTrend) {
        seriesTrend = new QLineSeries;
        seriesTrend->setName("trend");
        seriesTrend->setPointsVisible(true);
    }
    if (!axisXTrend) {
        axisXTrend = newAxis("Number of Trials", fontAxisLabels, fontAxisTitle);
        // Numbered, so that the experimenter can tell which trial is which.
        axisXTrend->setLabelsVisible(true);
        axisXTrend->setLabelFormat("%d");
        axisXTrend->setTickCount(2);
    }
    if (axisYTrend) {
        // A mainParameter other than 0 or 1 keeps the title already shown. TrendLogAxis listens
        // for title changes and copies them to its own axis.
        axisYTrend->setTitleText(trendAxisTitle(data.mainParameter, axisYTrend->titleText()));
    } else {
        axisYTrend = newAxis(trendAxisTitle(data.mainParameter, "Modulation Depth (%)"),
                             fontAxisLabels, fontAxisTitle);
        // Starts from the range members rather than fixed numbers, so that axis and members agree
        // from the beginning.
        setAxisRange(axisYTrend, trendYMin, trendYMax);
        axisYTrend->setLabelFormat("%.0f");
    }
    if (!chartTrend) {
        chartTrend =
            newChart(seriesTrend, axisXTrend, axisYTrend, "Response Trend", fontChartTitle, 400);
        // The markers are a second series on the same two axes, so each lies exactly on its point
        // of the line. They are made together with the chart and the log axis object, so a chart
        // that exists implies the other two; the code below relies on that.
        seriesTrendReversals = new QScatterSeries;
        seriesTrendReversals->setName("reversals");
        seriesTrendReversals->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        seriesTrendReversals->setMarkerSize(9.0);
        seriesTrendReversals->setColor(QColor(220, 0, 0));
        chartTrend->addSeries(seriesTrendReversals);
        seriesTrendReversals->attachAxis(axisXTrend);
        seriesTrendReversals->attachAxis(axisYTrend);
        trendLogAxis = new TrendLogAxis(this);
        // Attached last, because attaching at once fits the axis to the chart's series, and the
        // linear axis must already be in the chart to be exchanged.
        trendLogAxis->attach(chartTrend, axisYTrend);
    }
    if (!chartViewTrend) {
        chartViewTrend = newView(chartTrend, gridLayoutCharts, 2, 0, 1, 2);
        gridLayoutCharts->addWidget(trendLogAxis->checkBox(), 3, 0, 1, 2, Qt::AlignRight);
    }
}

void MainWindow::updateTrend()
{
    if (!chartViewTrend)
        displayTrend();
    // data.nTrials must already count this trial: the first one, with nTrials 1, is drawn at 0.
    trendX.append(double(data.nTrials - 1));
    trendY.append(
        trendValue(data.mainParameter, data.md.value(1), data.fd.value(1), data.cf.value(0)));
    // Must precede the append: with the log axis shown, a value of 0 would otherwise reach a
    // series that is placed by its logarithm.
    trendLogAxis->admit({trendY.last()});
    seriesTrend->append(trendX.last(), trendY.last());
    const QVector<Record> &r = data.records;
    // A reversal is an answer whose correctness differs from the one before. The record of this
    // trial must therefore be in data.records already; correct, correct, wrong marks the third
    // point.
    if (r.size() >= 2 && r[r.size() - 1].correctness != r[r.size() - 2].correctness)
        seriesTrendReversals->append(trendX.last(), trendY.last());
    // trendY already holds the new value, so its size is the count updateTrendRange expects, 1 for
    // the first. The call updates the range members before showTrendAxes reads them.
    showTrendAxes(data.nTrials,
                  updateTrendRange(trendY.last(), trendY.size(), &trendYMin, &trendYMax));
}

void MainWindow::showTrendAxes(int nTrials, bool valueRangeChanged)
{
    const TrialAxis trials = trialAxis(nTrials);
    axisXTrend->setRange(0.0, trials.max);
    axisXTrend->setLabelFormat("%d");
    axisXTrend->setTickCount(trials.tickCount);
    // One numbered grid line per trial would crowd a long run's axis.
    if (trials.labelStep > 1) {
        // Ticks are counted from 0 in steps of labelStep, replacing the tick count set above: 45
        // trials give 0, 5, 10 ... 45.
        axisXTrend->setTickType(QValueAxis::TicksDynamic);
        axisXTrend->setTickAnchor(0.0);
        axisXTrend->setTickInterval(trials.labelStep);
    } else {
        // Switches back after a longer run, so that the tick count applies again: 12 trials have
        // 13 ticks, one on each whole number.
        axisXTrend->setTickType(QValueAxis::TicksFixed);
    }
    // When false the linear axis keeps its range, as after the first trial of a run, which stays
    // on the range set by resetTrend.
    if (valueRangeChanged)
        setAxisRange(axisYTrend, trendYMin, trendYMax);
    // Runs even when the linear range is unchanged, since the log axis is fitted to the points
    // themselves.
    trendLogAxis->fit();
}

void MainWindow::restoreTrend()
{
    // Everything below uses the series, axes and log axis object without null checks, so they are
    // made here first.
    displayTrend();
    trendX.clear();
    trendY.clear();
    // These values last only if there are no records; the first record replaces both ends.
    trendYMin = 0.0;
    trendYMax = 100.0;
    QVector<QPointF> points;
    for (const Record &r : qAsConst(data.records)) {
        // The size before the append numbers the trials 0, 1, 2, the same positions updateTrend
        // uses.
        trendX.append(double(trendX.size()));
        // The record's value stands in for both depth and frequency difference, as trendValue
        // reads only the one that mainParameter selects. A stored 0.25 becomes 25 for modulation
        // depth.
        trendY.append(
            trendValue(data.mainParameter, r.parameterValue, r.parameterValue, data.cf.value(0)));
        updateTrendRange(trendY.last(), trendY.size(), &trendYMin, &trendYMax);
        points.append({trendX.last(), trendY.last()});
    }
    // All values are checked before any enters the series, for the same reason as in updateTrend.
    trendLogAxis->admit(trendY);
    seriesTrend->replace(points);
    QVector<QPointF> reversals;
    // The trial indices are used directly on points, which has one entry per record in the same
    // order.
    for (int i : reversalTrials(data.records))
        reversals.append(points[i]);
    seriesTrendReversals->replace(reversals);
    // The results of updateTrendRange were ignored above because the range is set here once for
    // the whole track. A single record of 25 thus shows 0 ... 50, whereas updateTrend leaves the
    // axis alone after one trial.
    showTrendAxes(int(data.records.size()), true);
}

// Clears the run's data as well as the curves, but keeps the chart objects. They are checked for
// null because a reset may come before the trend was first shown.
void MainWindow::resetTrend()
{
    trendX.clear();
    trendY.clear();
    data.nTrials = 0;
    data.reversalValues.fill(0.0);
    data.reversalCount = 0;
    data.records.clear();
    data.stimPosition = 0;
    data.threshold = 0.0;
    data.reactionTime = 0.0;
    if (seriesTrend)
        seriesTrend->clear();
    if (seriesTrendReversals)
        seriesTrendReversals->clear();
    trendYMin = 0.0;
    trendYMax = 100.0;
    // Set here because the first trial of the next run does not touch the axis.
    if (axisYTrend)
        setAxisRange(axisYTrend, trendYMin, trendYMax);
    // Follows the clearing of both series: with no values left to rule it out, a checked box
    // brings the log axis back, spanning 1 ... 100.
    if (trendLogAxis)
        trendLogAxis->fit();
}
