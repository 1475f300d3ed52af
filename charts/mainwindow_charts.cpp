/*
 * Draws the two waveforms, the two amplitude spectra and the response trend. The display functions
 * create whatever series, axes, charts and views are still missing; the update functions refresh
 * them and turn to the display functions when a view does not exist yet. genFFT() has to run
 * before the spectra are drawn, since it sizes and fills the vectors they plot. The trend lives in
 * trendX and trendY with its value range in trendYMin and trendYMax: updateTrend() adds one trial,
 * restoreTrend() rebuilds it from data.records and resetTrend() empties it with the run's results.
 */
#include "mainwindow.h"

#include "chartdata.h"
#include "runprogress.h"
#include "spectrum.h"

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
    // Equal ends are widened first, so a silent stimulus with range [0, 0] is drawn on [-1, 1].
    const QPair<double, double> r = displayRange(lo, hi);
    axis->setRange(r.first, r.second);
}

void setAxisRange(QValueAxis *axis, const QVector<double> &range)
{
    // value() gives 0 for a missing entry, so an empty vector counts as [0, 0].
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
    // A null axisX means that the horizontal range stays as it is, which updateFFT() uses.
    if (axisX)
        setAxisRange(axisX, rangeX.first, rangeX.second);
    setAxisRange(axisY, rangeY);
    series->replace(points);
}

QValueAxis *newAxis(const QString &title, const QFont &labelsFont, const QFont &titleFont)
{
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
    chart->addSeries(series);
    chart->addAxis(axisX, Qt::AlignBottom);
    // An axis can be attached only when both it and the series already belong to the chart, hence
    // the order of these calls.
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
    // The plotted duration may be longer than the stimulus, so the count stops at the samples that
    // exist.
    for (int i = 0; i < 2; ++i)
        data.nPointsToPlot[i] = std::min(sampleCount(data.fs, data.durToPlot[i]), data.nSamples[i]);
}

void MainWindow::genFFT()
{
    // Kept between calls because it holds the FFTW plans, which can then be reused for stimuli of
    // the same length.
    if (!spectrumTransform)
        spectrumTransform = std::make_shared<SpectrumTransform>();
    // Laid out for the stimuli as built, whatever rate and durations the
    // panel had before.
    const QVector<int> built{wavStd.size(), wavDev.size()};
    const SpectrumLayout layout = spectrumLayout(data.fs, built[0], built[1], data.freqToPlot);
    // Both spectra use one transform length, so their bins lie at the same frequencies and can
    // share freqAxis.
    nFFT = {layout.n, layout.n};
    data.nFreqPointsToPlot = {layout.points[0], layout.points[1]};
    const int half = int(layout.n / 2);
    // fill() with a size also resizes. This must come before computeSpectra(), which writes within
    // the sizes it finds and never enlarges a vector.
    for (QVector<double> *v : {&freqAxis, &ampSpectrumStd, &ampSpectrumDev})
        v->fill(0.0, half);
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
// standard's and the deviant's are built by the same code.
struct Chart
{
    // Copied as a plain pointer, so the series has to exist before a Chart is set up.
    QLineSeries *series;
    // A reference to the window's own pointer: assigning c.axisX stores the new axis in the
    // member, even through a const Chart.
    QValueAxis *&axisX;
    QValueAxis *&axisY;
    QChart *&chart;
    QChartView *&view;
    const QVector<double> &range;
    const char *title;
    // Grid column and also the index into the per-stimulus vectors: 0 for the standard, 1 for the
    // deviant.
    int column;
};
} // namespace

void MainWindow::displayWav()
{
    // Sets the point counts that the fills and the time axes below depend on.
    updateNPointsToPlot();
    if (!seriesWavStd)
        seriesWavStd = new QLineSeries;
    if (!seriesWavDev)
        seriesWavDev = new QLineSeries;

    fillPoints(&pointsWavStd, timeAxis, wavStd, data.nPointsToPlot[0]);
    fillPoints(&pointsWavDev, timeAxis, wavDev, data.nPointsToPlot[1]);
    seriesWavStd->replace(pointsWavStd);
    seriesWavDev->replace(pointsWavDev);
    // Taken over the whole stimulus, so the amplitude axis does not depend on how much of it is
    // plotted.
    rangeWavStd = valueRange(wavStd);
    rangeWavDev = valueRange(wavDev);

    const Chart charts[] = {
        {seriesWavStd, axisXWavStd, axisYWavStd, chartWavStd, chartViewWavStd, rangeWavStd,
         "Time Waveform (standard)", 0},
        {seriesWavDev, axisXWavDev, axisYWavDev, chartWavDev, chartViewWavDev, rangeWavDev,
         "Time Waveform (Deviant)", 1},
    };
    for (const Chart &c : charts) {
        if (!c.axisX)
            c.axisX = newAxis("Time (ms)", fontAxisLabels, fontAxisTitle);
        // The axis ends with the plotted part: 4410 points at 44100 Hz give 100 ms.
        setAxisRange(c.axisX, 0.0, timeAxisEndMs(data.nPointsToPlot[c.column], data.fs));
        if (!c.axisY)
            c.axisY = newAxis("Amplitude", fontAxisLabels, fontAxisTitle);
        setAxisRange(c.axisY, c.range);
        // Made after both axes, since newChart() attaches them at once.
        if (!c.chart)
            c.chart = newChart(c.series, c.axisX, c.axisY, c.title, fontChartTitle, 200);
        if (!c.view)
            c.view = newView(c.chart, gridLayoutCharts, 0, c.column, 1, 1);
    }
}

void MainWindow::displayFFT()
{
    if (!seriesFFTStd)
        seriesFFTStd = new QLineSeries;
    if (!seriesFFTDev)
        seriesFFTDev = new QLineSeries;

    // The count comes from genFFT() and leaves out the bins above the frequency to plot.
    fillPoints(&pointsFFTStd, freqAxis, ampSpectrumStd, data.nFreqPointsToPlot[0]);
    fillPoints(&pointsFFTDev, freqAxis, ampSpectrumDev, data.nFreqPointsToPlot[1]);
    seriesFFTStd->replace(pointsFFTStd);
    seriesFFTDev->replace(pointsFFTDev);
    rangeFFTStd = valueRange(ampSpectrumStd);
    rangeFFTDev = valueRange(ampSpectrumDev);

    const Chart charts[] = {
        {seriesFFTStd, axisXFFTStd, axisYFFTStd, chartFFTStd, chartViewFFTStd, rangeFFTStd,
         "Amplitude Spectrum (standard)", 0},
        {seriesFFTDev, axisXFFTDev, axisYFFTDev, chartFFTDev, chartViewFFTDev, rangeFFTDev,
         "Amplitude Spectrum (Deviant)", 1},
    };
    for (const Chart &c : charts) {
        // The frequency axis keeps the range it was made with.
        if (!c.axisX) {
            c.axisX = newAxis("Frequency (Hz)", fontAxisLabels, fontAxisTitle);
            setAxisRange(c.axisX, 0.0, data.freqToPlot[c.column]);
            // Whole hertz, without decimals.
            c.axisX->setLabelFormat("%.0f");
        }
        if (!c.axisY)
            c.axisY = newAxis("Amplitude", fontAxisLabels, fontAxisTitle);
        setAxisRange(c.axisY, c.range);
        if (!c.chart)
            c.chart = newChart(c.series, c.axisX, c.axisY, c.title, fontChartTitle, 200);
        if (!c.view)
            c.view = newView(c.chart, gridLayoutCharts, 1, c.column, 1, 1);
    }
}

void MainWindow::updateWav()
{
    // With both views present, the series and axes used below exist too. Otherwise displayWav()
    // creates what is missing and draws the current stimuli, so nothing is left to do.
    if (!chartViewWavStd || !chartViewWavDev) {
        displayWav();
        return;
    }
    updateNPointsToPlot();
    fillPoints(&pointsWavStd, timeAxis, wavStd, data.nPointsToPlot[0]);
    fillPoints(&pointsWavDev, timeAxis, wavDev, data.nPointsToPlot[1]);
    rangeWavStd = valueRange(wavStd);
    rangeWavDev = valueRange(wavDev);
    // The ranges are computed beforehand and handed over together with the points, so that the
    // chart is empty while its axes change.
    refreshSeries(seriesWavStd, pointsWavStd, axisXWavStd,
                  {0.0, timeAxisEndMs(data.nPointsToPlot[0], data.fs)}, axisYWavStd, rangeWavStd);
    refreshSeries(seriesWavDev, pointsWavDev, axisXWavDev,
                  {0.0, timeAxisEndMs(data.nPointsToPlot[1], data.fs)}, axisYWavDev, rangeWavDev);
}

void MainWindow::updateFFT()
{
    // As in updateWav(), a missing view means that the full set-up has to run, and it already
    // draws the current spectra.
    if (!chartViewFFTStd || !chartViewFFTDev) {
        displayFFT();
        return;
    }
    fillPoints(&pointsFFTStd, freqAxis, ampSpectrumStd, data.nFreqPointsToPlot[0]);
    fillPoints(&pointsFFTDev, freqAxis, ampSpectrumDev, data.nFreqPointsToPlot[1]);
    rangeFFTStd = valueRange(ampSpectrumStd);
    rangeFFTDev = valueRange(ampSpectrumDev);
    // The frequency axes keep their range.
    refreshSeries(seriesFFTStd, pointsFFTStd, nullptr, {}, axisYFFTStd, rangeFFTStd);
    refreshSeries(seriesFFTDev, pointsFFTDev, nullptr, {}, axisYFFTDev, rangeFFTDev);
}

void MainWindow::displayTrend()
{
    if (!seriesTrend) {
        seriesTrend = new QLineSeries;
        seriesTrend->setName("trend");
        // A line needs two points, so without markers the first trial would not be seen.
        seriesTrend->setPointsVisible(true);
    }
    if (!axisXTrend) {
        axisXTrend = newAxis("Number of Trials", fontAxisLabels, fontAxisTitle);
        // Numbered, so that the experimenter can tell which trial is which.
        axisXTrend->setLabelsVisible(true);
        axisXTrend->setLabelFormat("%d");
        // The two ends are enough until showTrendAxes() sets the ticks for the trials.
        axisXTrend->setTickCount(2);
    }
    if (axisYTrend) {
        // The main parameter may have changed since the axis was made. Handing in the present
        // title keeps it for a parameter without a title of its own.
        axisYTrend->setTitleText(trendAxisTitle(data.mainParameter, axisYTrend->titleText()));
    } else {
        axisYTrend = newAxis(trendAxisTitle(data.mainParameter, "Modulation Depth (%)"),
                             fontAxisLabels, fontAxisTitle);
        setAxisRange(axisYTrend, trendYMin, trendYMax);
        axisYTrend->setLabelFormat("%.0f");
    }
    if (!chartTrend) {
        chartTrend =
            newChart(seriesTrend, axisXTrend, axisYTrend, "Response Trend", fontChartTitle, 400);
        // The reversals are a second series in the same chart, made once together with it.
        seriesTrendReversals = new QScatterSeries;
        seriesTrendReversals->setName("reversals");
        seriesTrendReversals->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        seriesTrendReversals->setMarkerSize(9.0);
        seriesTrendReversals->setColor(QColor(220, 0, 0));
        chartTrend->addSeries(seriesTrendReversals);
        // Attached to the same axes as the line, so that a marker falls exactly on its trial's
        // point.
        seriesTrendReversals->attachAxis(axisXTrend);
        seriesTrendReversals->attachAxis(axisYTrend);
    }
    if (!chartViewTrend)
        chartViewTrend = newView(chartTrend, gridLayoutCharts, 2, 0, 1, 2);
}

void MainWindow::updateTrend()
{
    if (!chartViewTrend)
        displayTrend();
    // Expects the answered trial to be counted already: trial 1 lies at x = 0 and trial 5 at x =
    // 4.
    trendX.append(double(data.nTrials - 1));
    // value() gives 0 where a vector is too short to hold the entry.
    trendY.append(
        trendValue(data.mainParameter, data.md.value(1), data.fd.value(1), data.cf.value(0)));
    seriesTrend->append(trendX.last(), trendY.last());
    const QVector<Record> &r = data.records;
    // A reversal is a change of correctness from the previous record to the newest, so the newest
    // must have been appended before this call. A first trial has nothing to be compared with.
    if (r.size() >= 2 && r[r.size() - 1].correctness != r[r.size() - 2].correctness)
        seriesTrendReversals->append(trendX.last(), trendY.last());
    // The range is widened before the axes are shown, and the value axis is touched only if it
    // grew.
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
        // Ticks are counted from the anchor at 0 in steps of labelStep: 30 trials give step 2 and
        // the labels 0, 2, 4 up to 30.
        axisXTrend->setTickType(QValueAxis::TicksDynamic);
        axisXTrend->setTickAnchor(0.0);
        axisXTrend->setTickInterval(trials.labelStep);
    } else {
        // Needed after a longer run, whose dynamic ticks would otherwise stay in force.
        axisXTrend->setTickType(QValueAxis::TicksFixed);
    }
    if (valueRangeChanged)
        setAxisRange(axisYTrend, trendYMin, trendYMax);
}

void MainWindow::restoreTrend()
{
    // Creates the series and axes used below and brings the axis title in line with the main
    // parameter.
    displayTrend();
    trendX.clear();
    trendY.clear();
    // The same starting range as in resetTrend(), which also holds when there are no records.
    trendYMin = 0.0;
    trendYMax = 100.0;
    QVector<QPointF> points;
    for (const Record &r : qAsConst(data.records)) {
        // The size before the append is the trial's position, so x runs 0, 1, 2 as in
        // updateTrend().
        trendX.append(double(trendX.size()));
        // A record holds a single parameter value. It is passed for both modulation depth and
        // frequency difference, and trendValue() uses the one that fits the main parameter.
        trendY.append(
            trendValue(data.mainParameter, r.parameterValue, r.parameterValue, data.cf.value(0)));
        // The result can be ignored because the value axis is set in any case at the end.
        updateTrendRange(trendY.last(), trendY.size(), &trendYMin, &trendYMax);
        points.append({trendX.last(), trendY.last()});
    }
    // Handed over in one replace rather than one append per trial, which would update the chart
    // again and again.
    seriesTrend->replace(points);
    QVector<QPointF> reversals;
    // points has one entry per record in the same order, so a record's index also finds its point.
    for (int i : reversalTrials(data.records))
        reversals.append(points[i]);
    seriesTrendReversals->replace(reversals);
    showTrendAxes(int(data.records.size()), true);
}

void MainWindow::resetTrend()
{
    trendX.clear();
    trendY.clear();
    data.nTrials = 0;
    // Zeroes the entries but keeps the vector's size.
    data.reversalValues.fill(0.0);
    data.reversalCount = 0;
    // The records go together with the points; otherwise restoreTrend() would bring the old run
    // back.
    data.records.clear();
    data.stimPosition = 0;
    data.threshold = 0.0;
    data.reactionTime = 0.0;
    // A reset may come before the trend was ever shown, when neither series nor axis exists.
    if (seriesTrend)
        seriesTrend->clear();
    if (seriesTrendReversals)
        seriesTrendReversals->clear();
    trendYMin = 0.0;
    trendYMax = 100.0;
    if (axisYTrend)
        setAxisRange(axisYTrend, trendYMin, trendYMax);
}
