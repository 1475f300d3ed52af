/*
 * Checks the five charts of MainWindow (two waveforms, two amplitude spectra and the response
 * trend) through its public members. Each test builds its own window, so no chart or trial state
 * passes from one test to the next. Input goes in by one of two ways: panel fields are edited and
 * "View" clicked, or w.data is filled by hand and the generating and updating methods are called,
 * genWav() before updateWav() and genFFT() before updateFFT(). The trend tests feed trials through
 * updateTrend() and then compare points, axis ranges and the vertical axis in use, linear or
 * logarithmic.
 */
#include "mainwindow.h"
#include "modalanswer.h"
#include "rememberedpanel.h"
#include "testmain.h"
#include "trendlogaxis.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <QtTest>

#include <cmath>

using namespace QtCharts;

namespace {
// Fifteen significant digits, because the default of six would print 49.975 and 49.975000001 alike
// and hide a miss near the 1e-9 tolerances used below.
QString fmt(double v)
{
    return QString::number(v, 'g', 15);
}

// The bound is inclusive. A NaN on either side makes the comparison false, so a value that is not
// a number fails the check instead of slipping through.
bool near(double a, double b, double tol)
{
    return std::abs(a - b) <= tol;
}

// The arguments appear both in the test and in the message, so they are evaluated more than once
// and must have no side effects. The four texts go into a single arg() call, which replaces all
// places in one pass, so a percent sign in the expression's text is not taken for a place marker.
// Like QVERIFY2 it returns from the enclosing function on failure, so it belongs directly in a
// test function.
#define QVERIFY_NEAR(actual, expected, tol)                                                        \
    QVERIFY2(near((actual), (expected), (tol)),                                                    \
             qPrintable(QString("%1 = %2, expected %3 (tol %4)")                                   \
                            .arg(#actual, fmt(actual), fmt(expected), fmt(tol))))

// A frequency track on a 1000 Hz carrier: these deviants in Hz, answered
// right, right, wrong, right (reversals at the third and the fourth).
void playTrack(MainWindow &w, const QVector<double> &hz)
{
    // Parameter 0 plots the frequency difference, deviant fraction times carrier, in Hz. Dividing
    // by 1000 below and multiplying by the 1000 Hz carrier in the trend gives the caller's Hz
    // back: 12.5 is stored as 0.0125 and drawn at 12.5.
    w.data.mainParameter = 0;
    w.data.cf = {1000.0, 1000.0};
    for (int t = 0; t < hz.size(); ++t) {
        Record r;
        r.parameterValue = hz[t] / 1000.0;
        r.correctness = t != 2;
        // Records are appended and not cleared first, so a second call on the same window
        // lengthens the trend, although nTrials starts again at 1. trendLogAxisSwitch() relies on
        // this: 4 trials and then 5 give 9 points.
        w.data.records.append(r);
        w.data.nTrials = t + 1;
        // The deviant is the second element. It has to be in place before updateTrend(), which
        // takes the newest trial's value from here.
        w.data.fd = {0.0, r.parameterValue};
        w.updateTrend();
    }
}

// The vertical axes each series of the trend is drawn on.
QList<QAbstractAxis *> valueAxes(QChart *chart)
{
    // Each axis is listed once however many series share it, so a one-element result means that
    // the line and its reversal marks are drawn on the same vertical axis.
    QList<QAbstractAxis *> axes;
    for (QAbstractSeries *s : chart->series())
        for (QAbstractAxis *a : s->attachedAxes())
            if (a->orientation() == Qt::Vertical && !axes.contains(a))
                axes << a;
    return axes;
}

// True for an empty vector as well, which lets the "no samples" row pass; sizes are therefore
// checked separately.
bool allFinite(const QVector<double> &v)
{
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}
} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data only fills the
// table of rows for the test of the same name. A new test must be declared among these slots to
// run at all. Q_OBJECT in a .cpp file needs the .moc include at the end.
class TestChartsWindow : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void viewTwiceMakesNoNewCharts();
    void panelSettings_data();
    void panelSettings();
    void spectrumFollowsStimulus_data();
    void spectrumFollowsStimulus();
    void refreshBeyondKeptTimeAxis();
    void emptyOrSilentStimuli_data();
    void emptyOrSilentStimuli();
    void trendPointsAndAxes();
    void trendResetOnView_data();
    void trendResetOnView();
    void trendTitleOfRememberedTask_data();
    void trendTitleOfRememberedTask();
    void trendLogAxisSwitch();
    void trendLogAxisZeroValue();
    void trendLogAxisRemembered();
    void trendLogAxisTakesAddedSeries();
};

void TestChartsWindow::defaults()
{
    // Declared before the window in each test, so it exists while the window is being constructed
    // and is destroyed after it.
    ModalAnswer answer;
    MainWindow w;
    // 600 ms at 40000 Hz is 24000 samples, which gives bins of 1 / 0.6 s = 1.6667 Hz; 1200 of them
    // lie below 2000 Hz.
    QCOMPARE(w.nFFT, (QVector<qint64>{24000, 24000}));
    QCOMPARE(w.data.nFreqPointsToPlot, (QVector<int>{1200, 1200}));

    // One row per stimulus chart, so all four pass the same checks. The last points lie short of
    // the axis ends because counting starts at 0: waveform point 1999 is at 1999 / 40 = 49.975 ms
    // on a 50 ms axis, and spectrum point 1199 at 1199 / 0.6 = 1998.33 Hz on a 2000 Hz axis.
    const struct
    {
        QLineSeries *series;
        QValueAxis *x;
        QValueAxis *y;
        QChart *chart;
        QChartView *view;
        const char *title;
        int row, column, count;
        double xMax, lastX;
        QVector<double> range;
    } charts[] = {
        {w.seriesWavStd, w.axisXWavStd, w.axisYWavStd, w.chartWavStd, w.chartViewWavStd,
         "Time Waveform (standard)", 0, 0, 2000, 50.0, 49.975, w.rangeWavStd},
        {w.seriesWavDev, w.axisXWavDev, w.axisYWavDev, w.chartWavDev, w.chartViewWavDev,
         "Time Waveform (Deviant)", 0, 1, 2000, 50.0, 49.975, w.rangeWavDev},
        {w.seriesFFTStd, w.axisXFFTStd, w.axisYFFTStd, w.chartFFTStd, w.chartViewFFTStd,
         "Amplitude Spectrum (standard)", 1, 0, 1200, 2000.0, 1199 / 0.6, w.rangeFFTStd},
        {w.seriesFFTDev, w.axisXFFTDev, w.axisYFFTDev, w.chartFFTDev, w.chartViewFFTDev,
         "Amplitude Spectrum (Deviant)", 1, 1, 1200, 2000.0, 1199 / 0.6, w.rangeFFTDev},
    };
    for (const auto &c : charts) {
        QVERIFY(c.series && c.x && c.y && c.chart && c.view);
        QCOMPARE(c.chart->title(), QString(c.title));
        QCOMPARE(c.view->chart(), c.chart);
        QCOMPARE(w.gridLayoutCharts->itemAtPosition(c.row, c.column)->widget(), c.view);
        QCOMPARE(c.series->count(), c.count);
        QCOMPARE(c.series->at(0).x(), 0.0);
        QVERIFY_NEAR(c.series->at(c.count - 1).x(), c.lastX, 1e-9);
        QCOMPARE(c.x->min(), 0.0);
        QVERIFY_NEAR(c.x->max(), c.xMax, 1e-9);
        // Strictly ascending, since a range of zero width would satisfy the two comparisons after
        // it and still leave nothing to see.
        QVERIFY(c.range[0] < c.range[1]);
        QCOMPARE(c.y->min(), c.range[0]);
        QCOMPARE(c.y->max(), c.range[1]);
        QCOMPARE(c.y->titleText(), QString("Amplitude"));
        QVERIFY(!c.chart->legend()->isVisible());
    }
    QCOMPARE(w.axisXWavStd->titleText(), QString("Time (ms)"));
    QCOMPARE(w.axisXFFTDev->titleText(), QString("Frequency (Hz)"));
    QCOMPARE(w.axisXFFTStd->labelFormat(), QString("%.0f"));
    // The waveform's amplitude axis spans the whole stimulus, not the shown part.
    QCOMPARE(w.rangeWavDev, (QVector<double>{*std::min_element(w.wavDev.begin(), w.wavDev.end()),
                                             *std::max_element(w.wavDev.begin(), w.wavDev.end())}));

    QCOMPARE(w.chartTrend->title(), QString("Response Trend"));
    QCOMPARE(w.gridLayoutCharts->itemAtPosition(2, 1)->widget(), w.chartViewTrend);
    QCOMPARE(w.seriesTrend->count(), 0);
    QCOMPARE(w.axisYTrend->titleText(), QString("Modulation Depth (%)"));
    QCOMPARE(w.axisYTrend->min(), 0.0);
    QCOMPARE(w.axisYTrend->max(), 100.0);
    QCOMPARE(w.axisXTrend->titleText(), QString("Number of Trials"));
    QVERIFY(answer.seen().isEmpty());
}

void TestChartsWindow::viewTwiceMakesNoNewCharts()
{
    ModalAnswer answer;
    MainWindow w;
    // Object addresses are kept to show that "View" refills the existing charts, series and axes.
    // Replacing them would leave stale pointers in whatever else holds them.
    const QList<QObject *> before = {w.chartViewWavStd, w.chartViewWavDev, w.chartViewFFTStd,
                                     w.chartViewFFTDev, w.chartViewTrend,  w.seriesWavStd,
                                     w.seriesFFTDev,    w.axisXFFTStd,     w.axisYTrend,
                                     w.chartTrend};
    for (int click = 0; click < 2; ++click)
        QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    QVERIFY(answer.seen().isEmpty());
    const QList<QObject *> after = {w.chartViewWavStd, w.chartViewWavDev, w.chartViewFFTStd,
                                    w.chartViewFFTDev, w.chartViewTrend,  w.seriesWavStd,
                                    w.seriesFFTDev,    w.axisXFFTStd,     w.axisYTrend,
                                    w.chartTrend};
    QCOMPARE(after, before);
    // Comparing the members alone would miss a chart view that was added to the window without
    // being stored in one of them, so the window's children are counted too.
    QCOMPARE(w.findChildren<QChartView *>().size(), 5);
    for (QChart *c : {w.chartWavStd, w.chartWavDev, w.chartFFTStd, w.chartFFTDev, w.chartTrend}) {
        // The trend has its reversals marked beside its line.
        QCOMPARE(c->series().size(), c == w.chartTrend ? 2 : 1);
        QCOMPARE(c->axes().size(), 2);
    }
    QCOMPARE(w.seriesWavStd->count(), 2000);
}

void TestChartsWindow::panelSettings_data()
{
    QTest::addColumn<QString>("fs");
    QTest::addColumn<QString>("durMs");
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("timeEndMs");
    QTest::addColumn<int>("bins");        // spectrum points below the axis's 2000 Hz
    QTest::addColumn<double>("lastFreq"); // of the spectrum points
    // The waveform shows at most the first 50 ms, so a 30 ms stimulus appears whole: 40000 Hz x
    // 0.03 s = 1200 points. Its bins are 1 / 0.03 = 33.33 Hz wide, so 60 fit below 2000 Hz and the
    // last is at 59 / 0.03 = 1966.67 Hz.
    QTest::newRow("30 ms shown whole") << "40000"
                                       << "30" << 1200 << 30.0 << 60 << 59 / 0.03;
    QTest::newRow("44100 Hz") << "44100"
                              << "600" << 2205 << 50.0 << 1200 << 1199 / 0.6;
    QTest::newRow("48000 Hz") << "48000"
                              << "600" << 2400 << 50.0 << 1200 << 1199 / 0.6;
    QTest::newRow("20000 Hz") << "20000"
                              << "600" << 1000 << 50.0 << 1200 << 1199 / 0.6;
    // The duration alone sets the bin width: 1.5 s gives 0.6667 Hz and 3000 points below 2000 Hz,
    // while the waveform still stops at 50 ms with 2000 points. The sample rate rows above show
    // the reverse, a changed point count in time and the same 1200 bins.
    QTest::newRow("1500 ms") << "40000"
                             << "1500" << 2000 << 50.0 << 3000 << 2999 / 1.5;
}

void TestChartsWindow::panelSettings()
{
    QFETCH(QString, fs);
    QFETCH(QString, durMs);
    QFETCH(int, points);
    QFETCH(double, timeEndMs);
    QFETCH(int, bins);
    QFETCH(double, lastFreq);
    ModalAnswer answer;
    MainWindow w;
    w.lineEditFs->setText(fs);
    w.lineEditDurStd->setText(durMs);
    w.lineEditDurDev->setText(durMs);
    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    QVERIFY(answer.seen().isEmpty());
    for (QLineSeries *s : {w.seriesWavStd, w.seriesWavDev})
        QCOMPARE(s->count(), points);
    for (QValueAxis *a : {w.axisXWavStd, w.axisXWavDev})
        QVERIFY_NEAR(a->max(), timeEndMs, 1e-9);
    for (QLineSeries *s : {w.seriesFFTStd, w.seriesFFTDev}) {
        QCOMPARE(s->count(), bins);
        QVERIFY_NEAR(s->at(bins - 1).x(), lastFreq, 1e-6);
    }
    for (QValueAxis *a : {w.axisXFFTStd, w.axisXFFTDev}) {
        QCOMPARE(a->min(), 0.0);
        QCOMPARE(a->max(), 2000.0);
    }
}

void TestChartsWindow::spectrumFollowsStimulus_data()
{
    QTest::addColumn<QString>("fs");
    QTest::addColumn<QString>("durMs");
    QTest::newRow("40000 Hz, 600 ms") << "40000"
                                      << "600";
    QTest::newRow("40000 Hz, 1500 ms") << "40000"
                                       << "1500";
    QTest::newRow("44100 Hz, 600 ms") << "44100"
                                      << "600";
    QTest::newRow("8000 Hz, 600 ms") << "8000"
                                     << "600";
    QTest::newRow("192000 Hz, 600 ms") << "192000"
                                       << "600";
    QTest::newRow("192000 Hz, 1500 ms") << "192000"
                                        << "1500";
    QTest::newRow("40000 Hz, 250 ms") << "40000"
                                      << "250";
}

void TestChartsWindow::spectrumFollowsStimulus()
{
    // A 1000 Hz sinusoid standard equalised to the modulated deviant's RMS
    // peaks at 1/sqrt(2); its spectrum must peak there at 1000 Hz after the
    // rate or the duration changed since the last "View".
    QFETCH(QString, fs);
    QFETCH(QString, durMs);
    ModalAnswer answer;
    MainWindow w;
    w.comboBoxSoundType->setCurrentIndex(0);
    // This first click fills the charts with the default rate and duration. Without it the second
    // click would have nothing left over from earlier settings, which is the case under test.
    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    w.lineEditFs->setText(fs);
    w.lineEditDurStd->setText(durMs);
    w.lineEditDurDev->setText(durMs);
    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    QVERIFY(answer.seen().isEmpty());
    const double amplitude = 1 / std::sqrt(2.0);
    const double waveformPeak = *std::max_element(w.wavStd.begin(), w.wavStd.end());
    QVERIFY_NEAR(waveformPeak, amplitude, 1e-4); // samples need not hit the crest
    // Starts at (0, 0), so only a point with an amplitude above zero can replace it; a spectrum of
    // zeros leaves x at 0 and fails the 1000 Hz check.
    QPointF peak;
    for (const QPointF &p : w.seriesFFTStd->points())
        if (p.y() > peak.y())
            peak = p;
    // The tight tolerance works because 1000 Hz falls exactly on a bin for each duration in the
    // table: bin 250 at 250 ms, 600 at 600 ms and 1500 at 1500 ms. A duration holding a fraction
    // of a cycle would spread the peak over neighbouring bins.
    QVERIFY_NEAR(peak.x(), 1000.0, 1e-6);
    QVERIFY_NEAR(peak.y(), amplitude, 1e-6);
    const double binHz = 1000.0 / durMs.toDouble();
    const double last = w.seriesFFTStd->at(w.seriesFFTStd->count() - 1).x();
    // The last point must be the final bin below the axis end. For 250 ms the bins are 4 Hz wide,
    // so it is number 499 at 1996 Hz.
    QVERIFY2(last < 2000.0 && last >= 2000.0 - binHz,
             qPrintable(QString("last point at %1 Hz, bins of %2 Hz").arg(fmt(last), fmt(binHz))));
    QCOMPARE(w.axisXFFTStd->max(), 2000.0);
    QCOMPARE(w.axisYFFTStd->max(), w.rangeFFTStd[1]);
}

void TestChartsWindow::refreshBeyondKeptTimeAxis()
{
    // Sample rate edited between "View" and "Go": the run's first refresh
    // wants more points than the kept time axis and standard hold.
    ModalAnswer answer;
    MainWindow w;
    // A trial count above 0 marks a run under way, in which the time axis and the standard are
    // kept from the construction of the window. The rate and lengths are written straight into the
    // data, since a click on "View" would rebuild both.
    w.data.nTrials = 1;
    w.data.fs = 44100.0;
    w.data.nSamples = {26460, 26460};
    w.genWav();
    w.updateWav();
    // The wanted count follows the new rate, 44100 x 0.05 = 2205, but the series end at the 2000
    // entries that the time axis holds. Reading on to 2205 would run past its end.
    QCOMPARE(w.data.nPointsToPlot, (QVector<int>{2205, 2205}));
    QCOMPARE(w.timeAxis.size(), 2000);
    QCOMPARE(w.seriesWavStd->count(), 2000);
    QCOMPARE(w.seriesWavDev->count(), 2000);
    w.genFFT();
    w.updateFFT();
    QCOMPARE(w.seriesFFTDev->count(), 1200); // the longer stimulus's 1.6667 Hz bins
    QVERIFY(allFinite(w.ampSpectrumDev));
}

void TestChartsWindow::emptyOrSilentStimuli_data()
{
    QTest::addColumn<int>("nSamples");
    QTest::addColumn<double>("amp");
    QTest::addColumn<int>("points");
    // These are the sizes at which a division by the sample count, by one less than it or by the
    // RMS could give NaN or infinity, hence the checks for finite values below.
    QTest::newRow("no samples") << 0 << 1.0 << 0;
    QTest::newRow("one sample") << 1 << 1.0 << 1;
    QTest::newRow("all zero, equalised to a silent deviant") << 24000 << 0.0 << 2000;
}

void TestChartsWindow::emptyOrSilentStimuli()
{
    QFETCH(int, nSamples);
    QFETCH(double, amp);
    QFETCH(int, points);
    ModalAnswer answer;
    MainWindow w;
    w.data.nSamples = {nSamples, nSamples};
    w.data.amp = {amp, amp};
    w.data.soundType = 1;
    // With no trial counted yet the standard is generated afresh as well, which the size check on
    // wavStd below depends on.
    w.data.nTrials = 0;
    w.genWav();
    w.updateWav();
    w.genFFT();
    w.updateFFT();
    QCOMPARE(w.wavStd.size(), nSamples);
    QVERIFY(allFinite(w.wavStd) && allFinite(w.wavDev));
    QVERIFY(allFinite(w.ampSpectrumStd) && allFinite(w.ampSpectrumDev));
    QCOMPARE(w.seriesWavStd->count(), points);
    QCOMPARE(w.seriesWavDev->count(), points);
    // Zero or one sample leaves no spectrum to scale and silence has only zeros, so the stored
    // range is 0 to 0. The axes checked next must nevertheless get a range of some width.
    if (amp == 0.0 || nSamples < 2) {
        QCOMPARE(w.rangeFFTStd, (QVector<double>{0.0, 0.0}));
        QCOMPARE(w.rangeFFTDev, (QVector<double>{0.0, 0.0}));
    }
    for (QValueAxis *a :
         {w.axisXWavStd, w.axisYWavStd, w.axisXWavDev, w.axisYWavDev, w.axisYFFTStd, w.axisYFFTDev})
        QVERIFY2(
            std::isfinite(a->min()) && std::isfinite(a->max()) && a->min() < a->max(),
            qPrintable(QString("%1: %2 .. %3").arg(a->titleText(), fmt(a->min()), fmt(a->max()))));
    // The stored range keeps the true 0 to 0, while the axis is widened to -1 to 1 so that the
    // flat line can be drawn in the middle.
    if (amp == 0.0) {
        QCOMPARE(w.rangeWavStd, (QVector<double>{0.0, 0.0}));
        QCOMPARE(w.axisYWavStd->min(), -1.0);
        QCOMPARE(w.axisYWavStd->max(), 1.0);
    }
}

void TestChartsWindow::trendPointsAndAxes()
{
    ModalAnswer answer;
    MainWindow w;
    w.data.mainParameter = 0;
    w.data.cf = {1000.0, 1000.0};
    // Times the 1000 Hz carrier these are 50, 30, 40 and 200 Hz. A single point spans no range, so
    // the axis stays at 0 to 100; after that it runs from the lowest to the highest value so far.
    // The 40 changes nothing because it lies between 30 and 50, and the 200 raises only the top.
    const double fds[] = {0.05, 0.03, 0.04, 0.2};
    const double expectedMin[] = {0, 30, 30, 30};
    const double expectedMax[] = {100, 50, 50, 200};
    for (int t = 0; t < 4; ++t) {
        w.data.nTrials = t + 1;
        w.data.fd = {0.0, fds[t]};
        w.updateTrend();
        QCOMPARE(w.seriesTrend->count(), t + 1);
        QCOMPARE(w.seriesTrend->at(t).x(), double(t));
        QVERIFY_NEAR(w.seriesTrend->at(t).y(), fds[t] * 1000.0, 1e-9);
        QCOMPARE(w.axisXTrend->min(), 0.0);
        QCOMPARE(w.axisXTrend->max(), double(t + 1));
        // One tick more than the axis is long puts a tick on each whole trial number: after two
        // trials the axis runs from 0 to 2 with ticks at 0, 1 and 2.
        QCOMPARE(w.axisXTrend->tickCount(), t + 2);
        QVERIFY_NEAR(w.axisYTrend->min(), expectedMin[t], 1e-9);
        QVERIFY_NEAR(w.axisYTrend->max(), expectedMax[t], 1e-9);
    }
}

void TestChartsWindow::trendResetOnView_data()
{
    QTest::addColumn<int>("soundType");
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<QString>("title");
    QTest::newRow("frequency") << 0 << 0 << "Frequency difference (Hz)";
    QTest::newRow("modulation") << 1 << 1 << "Modulation Depth (%)";
}

void TestChartsWindow::trendTitleOfRememberedTask_data()
{
    QTest::addColumn<QString>("soundType");
    QTest::addColumn<QString>("mainParameter");
    QTest::addColumn<QString>("title");
    QTest::newRow("frequency") << "sinusoid"
                               << "carrier frequency"
                               << "Frequency difference (Hz)";
    QTest::newRow("modulation") << "noise"
                                << "modulation depth"
                                << "Modulation Depth (%)";
}

// The task remembered from the last session names the trend's axis at
// start, before any "View".
void TestChartsWindow::trendTitleOfRememberedTask()
{
    QFETCH(QString, soundType);
    QFETCH(QString, mainParameter);
    QFETCH(QString, title);
    ModalAnswer answer;
    MainWindow w;
    // Starts from the window's full present state and changes two entries, so that restoring
    // touches nothing else. The combo box is compared before the title, so a text it did not
    // accept shows up there and not as a wrong axis.
    PanelState remembered = w.rememberedPanel->state();
    remembered["comboBoxSoundType"] = soundType;
    remembered["comboBoxMainParameter"] = mainParameter;
    w.rememberedPanel->restore(remembered);
    QCOMPARE(w.comboBoxMainParameter->currentText(), mainParameter);
    QCOMPARE(w.axisYTrend->titleText(), title);
}

void TestChartsWindow::trendResetOnView()
{
    QFETCH(int, soundType);
    QFETCH(int, mainParameter);
    QFETCH(QString, title);
    ModalAnswer answer;
    MainWindow w;
    // Everything a run leaves behind is set to something other than its reset value; otherwise the
    // zeros checked after "View" would prove nothing. Both fd and md are filled so that the trend
    // has a deviant value whichever parameter is plotted.
    w.data.nTrials = 2;
    w.data.fd = {0.0, 0.3};
    w.data.md = {0.0, 0.7};
    w.updateTrend();
    w.data.reversalValues.fill(0.4);
    w.data.reversalCount = 3;
    w.data.records.append(Record());
    w.data.stimPosition = 2;
    w.data.threshold = 5.0;
    w.data.reactionTime = 300.0;

    w.comboBoxSoundType->setCurrentIndex(soundType);
    w.comboBoxMainParameter->setCurrentIndex(mainParameter);
    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    QVERIFY(answer.seen().isEmpty());
    QCOMPARE(w.axisYTrend->titleText(), title);
    QCOMPARE(w.seriesTrend->count(), 0);
    QVERIFY(w.trendX.isEmpty() && w.trendY.isEmpty());
    QCOMPARE(w.axisYTrend->min(), 0.0);
    QCOMPARE(w.axisYTrend->max(), 100.0);
    QCOMPARE(w.data.nTrials, 0);
    // Compared with a vector of nReversals zeros, so the reset must keep the length as well as
    // clear the values.
    QCOMPARE(w.data.reversalValues, QVector<double>(w.data.nReversals, 0.0));
    QCOMPARE(w.data.reversalCount, 0);
    QVERIFY(w.data.records.isEmpty());
    QCOMPARE(w.data.stimPosition, 0);
    QCOMPARE(w.data.threshold, 0.0);
    QCOMPARE(w.data.reactionTime, 0.0);
}

// The experimenter's "Log axis" box: the same points and reversal marks on
// a log axis labelled at 1, 2, 5 x 10^k, and back on the linear axis with
// the range its own rules gave it.
void TestChartsWindow::trendLogAxisSwitch()
{
    ModalAnswer answer;
    MainWindow w;
    TrendLogAxis *log = w.trendLogAxis;
    QCheckBox *box = w.findChild<QCheckBox *>("checkBoxTrendLogAxis");
    QVERIFY(box && box == log->checkBox());
    QVERIFY(w.gridLayoutCharts->indexOf(box) >= 0); // beside the trend chart
    QVERIFY(!box->isChecked());
    w.comboBoxSoundType->setCurrentIndex(0);
    w.comboBoxMainParameter->setCurrentIndex(0);
    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    playTrack(w, {50.0, 25.0, 12.5, 18.0});
    const QVector<QPointF> points = w.seriesTrend->pointsVector();
    // The marks are the second series of the chart, after the line; the cast gives null, and the
    // next check fails, if that order changes.
    auto *marks = qobject_cast<QScatterSeries *>(w.chartTrend->series().value(1));
    QVERIFY(marks);
    const QVector<QPointF> reversals = marks->pointsVector();
    QCOMPARE(reversals.size(), 2);
    QCOMPARE(valueAxes(w.chartTrend), QList<QAbstractAxis *>{w.axisYTrend});

    // Clicks near the left edge, on the box itself. The default click goes to the middle of the
    // widget, which in a stretched layout cell can lie beyond the label, where a check box does
    // not react.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QVERIFY(box->isChecked());
    QVERIFY(log->logShown());
    QCOMPARE(valueAxes(w.chartTrend), QList<QAbstractAxis *>{log->logAxis()});
    QCOMPARE(log->logAxis()->type(), QAbstractAxis::AxisTypeLogValue);
    // Switching takes the linear axis off the chart altogether, and two axes stand in for it: the
    // log axis carries the series, and the tick axis carries the labels and the title.
    QVERIFY(!w.chartTrend->axes(Qt::Vertical).contains(w.axisYTrend));
    QVERIFY(w.chartTrend->axes(Qt::Vertical).contains(log->tickAxis()));
    QCOMPARE(w.seriesTrend->pointsVector(), points);
    QCOMPARE(marks->pointsVector(), reversals);
    // The range is widened to the nearest 1, 2, 5 steps: the points run from 12.5 to 50, so the
    // bottom goes down to 10 and the top, already a step, stays at 50.
    QCOMPARE(log->logAxis()->min(), 10.0);
    QCOMPARE(log->logAxis()->max(), 50.0);
    QCOMPARE(log->tickAxis()->categoriesLabels(), (QStringList{"10", "20", "50"}));
    // The tick axis is linear in the logarithm, so the label "20" sits at log10(20) = 1.301.
    // Placed at 20 it would not line up with the points on the log axis.
    QVERIFY_NEAR(log->tickAxis()->endValue("20"), std::log10(20.0), 1e-12);
    QCOMPARE(log->tickAxis()->titleText(), QString("Frequency difference (Hz)"));

    // A trial answered on the log axis widens it; the linear axis keeps
    // following its own rules meanwhile.
    playTrack(w, {50.0, 25.0, 12.5, 18.0, 9.0});
    QCOMPARE(w.seriesTrend->count(), 9);
    QCOMPARE(log->logAxis()->min(), 5.0);
    QCOMPARE(log->tickAxis()->categoriesLabels(), (QStringList{"5", "10", "20", "50"}));

    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QVERIFY(!log->logShown());
    QCOMPARE(valueAxes(w.chartTrend), QList<QAbstractAxis *>{w.axisYTrend});
    QCOMPARE(w.chartTrend->axes().size(), 2);
    // The value 9 arrived while this axis was off the chart, so its range must have been updated
    // in the meantime; a range frozen at the switch would still start at 12.5.
    QCOMPARE(w.axisYTrend->min(), 9.0);
    QCOMPARE(w.axisYTrend->max(), 50.0);
    QCOMPARE(w.seriesTrend->count(), 9);
    QVERIFY(answer.seen().isEmpty());
}

// A deviant that starts at 0 stays there in dB: the log axis cannot draw it,
// so the linear one shows and the box says why, until a trend without it.
void TestChartsWindow::trendLogAxisZeroValue()
{
    ModalAnswer answer;
    MainWindow w;
    TrendLogAxis *log = w.trendLogAxis;
    log->checkBox()->setChecked(true);
    QVERIFY(log->logShown());
    playTrack(w, {20.0, 0.0});
    QVERIFY(!log->logShown());
    // The box holds the experimenter's choice and logShown() tells what is drawn; the two differ
    // while a value of 0 is in the trend. Keeping the choice lets the log axis come back unasked
    // once "View" has emptied the trend.
    QVERIFY(log->checkBox()->isChecked());
    QVERIFY2(log->checkBox()->text().contains("0 or below"), qPrintable(log->checkBox()->text()));
    QCOMPARE(valueAxes(w.chartTrend), QList<QAbstractAxis *>{w.axisYTrend});
    QCOMPARE(w.seriesTrend->count(), 2);

    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    QVERIFY(answer.seen().isEmpty());
    QVERIFY(log->logShown());
    QCOMPARE(log->checkBox()->text(), QString("Log axis"));
    // An empty trend has no values to derive a range from, and the linear default of 0 to 100 has
    // no logarithm at its lower end, so the log axis starts at 1.
    QCOMPARE(log->logAxis()->min(), 1.0);
    QCOMPARE(log->logAxis()->max(), 100.0);
}

// Remembered with the panel (not a run setting), put back by "Defaults".
void TestChartsWindow::trendLogAxisRemembered()
{
    ModalAnswer answer;
    MainWindow w;
    PanelState remembered = w.rememberedPanel->state();
    QCOMPARE(remembered.value("checkBoxTrendLogAxis"), QVariant(false));
    remembered["checkBoxTrendLogAxis"] = "true"; // as QSettings reads it back
    QCOMPARE(w.rememberedPanel->restore(remembered), QStringList());
    QVERIFY(w.trendLogAxis->logShown());
    QCOMPARE(valueAxes(w.chartTrend), QList<QAbstractAxis *>{w.trendLogAxis->logAxis()});
    // Resetting has to act on the chart too, not just untick the box, so the axis carrying the
    // series is compared again.
    w.rememberedPanel->reset();
    QVERIFY(!w.trendLogAxis->logShown());
    QCOMPARE(valueAxes(w.chartTrend), QList<QAbstractAxis *>{w.axisYTrend});
}

// An interleaved block adds a series per track to the chart, attached to
// its first vertical axis; on the log axis it is drawn like the others.
void TestChartsWindow::trendLogAxisTakesAddedSeries()
{
    ModalAnswer answer;
    MainWindow w;
    w.trendLogAxis->checkBox()->setChecked(true);
    auto *track = new QLineSeries;
    // The series must belong to the chart before axes can be attached to it. The chart also takes
    // ownership here, so the test does not delete the track.
    w.chartTrend->addSeries(track);
    track->attachAxis(w.chartTrend->axes(Qt::Horizontal).value(0));
    track->attachAxis(w.chartTrend->axes(Qt::Vertical).value(0));
    track->append(0, 300.0);
    track->append(1, 150.0);
    // Makes the window bring its trend axes up to date with the new series. Afterwards the track
    // must have just two axes, the horizontal one and the log axis; a vertical axis left attached
    // from before would make it three.
    w.restoreTrend();
    QCOMPARE(track->attachedAxes().size(), 2);
    QVERIFY(track->attachedAxes().contains(w.trendLogAxis->logAxis()));
    // The added track alone sets this range, since the trend's own line is empty: 150 goes down to
    // the step 100 and 300 up to 500.
    QCOMPARE(w.trendLogAxis->logAxis()->min(), 100.0);
    QCOMPARE(w.trendLogAxis->logAxis()->max(), 500.0);
    w.trendLogAxis->checkBox()->setChecked(false);
    QVERIFY(track->attachedAxes().contains(w.axisYTrend));
    QCOMPARE(track->attachedAxes().size(), 2);
}

FDMD_TEST_MAIN(TestChartsWindow)
#include "tst_chartswindow.moc"
