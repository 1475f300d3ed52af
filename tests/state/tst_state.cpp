/*
 * Checks the logic that needs no window: starting values, sample counts, window placement, panel
 * limits and the choice of a folder. The table-driven tests get their rows from a function that Qt
 * Test runs first, and each row then passes through one short test body. For the panel limits a
 * row carries an edit rather than a full set of values: the edit is applied to a fresh valid
 * panel, and the message that comes back decides the result. The tests share no state, so they can
 * run alone or in any order.
 */
#include "data.h"
#include "geometry.h"
#include "panelcheck.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

// Qt Test runs the private slots as tests, except that a slot ending in _data only supplies rows
// to the slot whose name it extends. Renaming one of a pair without the other leaves the test
// without its rows.
class TestState : public QObject
{
    Q_OBJECT
private slots:
    void firstExistingFolders();
    void dataDefaults();
    void recordDefaults();
    void sampleCounts_data();
    void sampleCounts();
    void geometry_data();
    void geometry();
    void panelRanges_data();
    void panelRanges();
};

void TestState::dataDefaults()
{
    const Data d;
    // Agrees with the "defaults" row of sampleCounts_data: 40000 Hz for 0.6 s is 24000 samples.
    // Comparing whole vectors pins their length as well as their values.
    QCOMPARE(d.nSamples, (QVector<int>{24000, 24000}));
    QCOMPARE(d.cfPhase, (QVector<double>{0.0, 0.0}));
    QCOMPARE(d.fmPhase.size(), 2);
    // Compared with a relative tolerance, which works here because the expected value is not zero.
    QVERIFY(qFuzzyCompare(d.fmPhase[0], M_PI));
    QVERIFY(qFuzzyCompare(d.fmPhase[1], M_PI));
    QCOMPARE(d.reversalValues, QVector<double>(14, 0.0));
    QCOMPARE(d.stepSizes, (QVector<int>{2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    QCOMPARE(d.fileName, QString("SUB001.txt"));
    QCOMPARE(d.md, (QVector<double>{0.0, 0.5}));
    QCOMPARE(d.fd, (QVector<double>{0.0, 0.05}));
    QCOMPARE(d.stepUp, 2);
    QCOMPARE(d.stepDown, -1);
    QCOMPARE(d.sesTypes, (QStringList{"practice", "test"}));
    QCOMPARE(d.soundTypes, (QStringList{"sinusoid", "noise"}));
    QCOMPARE(d.mainParameters, (QStringList{"carrier frequency", "modulation depth"}));
    QVERIFY(d.records.isEmpty());
    QVERIFY(d.resetMdFd);
    QVERIFY(!d.saveDataToFile);
}

void TestState::recordDefaults()
{
    const Record r;
    QCOMPARE(r.parameterValue, 0.0);
    QCOMPARE(r.stimPosition, 0);
    QCOMPARE(r.response, 0);
    QCOMPARE(r.correctness, false);
    QCOMPARE(r.reactionTime, 0.0);
}

void TestState::sampleCounts_data()
{
    QTest::addColumn<double>("fs");
    QTest::addColumn<double>("dur");
    QTest::addColumn<int>("count");
    QTest::newRow("defaults") << 40000.0 << 0.6 << 24000;
    QTest::newRow("0.25 s") << 40000.0 << 0.25 << 10000;
    // 1000 * 0.0105 is 10.5, which must give 10; rounding half up would give 11.
    QTest::newRow("floor, not rounding") << 1000.0 << 0.0105 << 10;
    // 44100 * 0.00001 is 0.441 of a sample, so the count is 0. A positive duration can therefore
    // still yield no samples.
    QTest::newRow("below one sample") << 44100.0 << 0.00001 << 0;
    QTest::newRow("zero") << 40000.0 << 0.0 << 0;
    QTest::newRow("negative") << 40000.0 << -0.5 << 0;
    // Needs its own row because comparisons with NaN are false, so a plain "less than zero" test
    // would let it through to the integer conversion.
    QTest::newRow("NaN") << 40000.0 << std::nan("") << 0;
}

void TestState::sampleCounts()
{
    QFETCH(double, fs);
    QFETCH(double, dur);
    QFETCH(int, count);
    QCOMPARE(sampleCount(fs, dur), count);
}

void TestState::geometry_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<bool>("center");
    QTest::addColumn<double>("widthFactor");
    QTest::addColumn<double>("heightFactor");
    QTest::addColumn<QPoint>("current");
    QTest::addColumn<QRect>("expected");
    const QSize hd(1920, 1080);
    // Width 1920 * 0.8 = 1536 and height 1080 * 0.9 = 972; half of what is left over gives x = 192
    // and y = 54.
    QTest::newRow("main window defaults")
        << hd << true << 0.8 << 0.9 << QPoint() << QRect(192, 54, 1536, 972);
    // The spare height is odd: 1050 - 315 = 735, and half of it, 367.5, becomes 367.
    QTest::newRow("listener window defaults")
        << QSize(1920, 1050) << true << 0.55 << 0.3 << QPoint() << QRect(432, 367, 1056, 315);
    QTest::newRow("factors above 1 act as 1")
        << hd << true << 1.5 << 7.0 << QPoint() << QRect(0, 0, 1920, 1080);
    // A size of zero is still centred, so the corner lands in the middle of the area, at (960,
    // 540).
    QTest::newRow("factors below 0 act as 0")
        << hd << true << -0.5 << -1.0 << QPoint() << QRect(960, 540, 0, 0);
    QTest::newRow("NaN factor acts as 0")
        << hd << true << std::nan("") << 0.5 << QPoint() << QRect(960, 270, 0, 540);
    QTest::newRow("not centred keeps position")
        << hd << false << 0.5 << 0.5 << QPoint(100, 200) << QRect(100, 200, 960, 540);
    // Each coordinate is raised to its own minimum: x from 4 to 5, y from 39 to 40.
    QTest::newRow("not centred, at least (5, 40)")
        << hd << false << 0.5 << 0.5 << QPoint(4, 39) << QRect(5, 40, 960, 540);
}

void TestState::geometry()
{
    QFETCH(QSize, available);
    QFETCH(bool, center);
    QFETCH(double, widthFactor);
    QFETCH(double, heightFactor);
    QFETCH(QPoint, current);
    QFETCH(QRect, expected);
    QCOMPARE(windowGeometry(available, center, widthFactor, heightFactor, current), expected);
}

namespace {
// The valid panel from which every row of panelRanges starts. The rows rely on its numbers, such
// as the 1000 Hz carriers and 14 reversals, so a change here can alter what they prove. The ramps
// and level fields are not set, so they keep what PanelValues gives them, and the "defaults" row
// expects those to be accepted too.
PanelValues defaultPanel()
{
    PanelValues v;
    v.fs = 40000;
    v.cfStd = v.cfDev = 1000;
    v.fmStd = v.fmDev = 40;
    v.mdStdPercent = 0;
    v.mdDevPercent = 50;
    v.fdStdHz = 0;
    v.fdDevHz = 0;
    v.durStdMs = v.durDevMs = 600;
    v.nReversals = 14;
    v.nReversalsToCalc = 8;
    v.silentIntervalMs = 1000;
    // With this set, the deviant's depth is not judged; rows that test the deviant's depth or
    // difference clear it first.
    v.resetMdFd = true;
    return v;
}
} // namespace

using PanelEdit = std::function<void(PanelValues &)>;
// Lets QTest store the edit in a table column and QFETCH read it back; it must stand before the
// first use of the type there.
Q_DECLARE_METATYPE(PanelEdit)

void TestState::panelRanges_data()
{
    QTest::addColumn<PanelEdit>("edit");
    QTest::addColumn<QString>("field"); // empty: accepted
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // The parameter type turns each lambda into a PanelEdit. Streamed directly, a lambda would
    // have its own closure type and not match the column.
    auto row = [](const char *name, PanelEdit e, const char *field) {
        QTest::newRow(name) << e << QString(field);
    };
    row(
        "defaults", [](PanelValues &) {}, "");
    row(
        "lowest rate", [](PanelValues &v) { v.fs = 8000; }, "");
    // 8000 Hz * 0.125 ms / 1000 is exactly 1 sample, the shortest duration accepted at that rate.
    row(
        "one sample at 8000 Hz", [](PanelValues &v) { v.fs = 8000, v.durDevMs = 0.125; }, "");
    // Each value sits on its upper limit, which is therefore inclusive; later rows go just past
    // several of them, such as 10001 ms and 101 reversals.
    row(
        "longest settings",
        [](PanelValues &v) {
            v.fs = 192000, v.durStdMs = v.durDevMs = 10000, v.silentIntervalMs = 60000,
            v.nReversals = 100;
        },
        "");
    row(
        "no silence, unmodulated", [](PanelValues &v) { v.silentIntervalMs = 0, v.fmStd = 0; }, "");
    row(
        "rate 0 (unparsed)", [](PanelValues &v) { v.fs = 0; }, "Sampling rate");
    row(
        "rate too high", [](PanelValues &v) { v.fs = 200000; }, "Sampling rate");
    // Captured by value because the rows run after panelRanges_data has returned, when a reference
    // to its local would dangle.
    row(
        "rate NaN", [nan](PanelValues &v) { v.fs = nan; }, "Sampling rate");
    row(
        "carrier 0", [](PanelValues &v) { v.cfStd = 0; }, "Carrier frequency (Hz) of the standard");
    // Half of 40000 Hz is 20000 Hz, and the carrier must stay below it, not reach it.
    row(
        "carrier at Nyquist", [](PanelValues &v) { v.cfDev = 20000; },
        "Carrier frequency (Hz) of the deviant");
    row(
        "carrier infinite", [inf](PanelValues &v) { v.cfStd = inf; },
        "Carrier frequency (Hz) of the standard");
    row(
        "modulation negative", [](PanelValues &v) { v.fmDev = -1; },
        "Modulation frequency (Hz) of the deviant");
    row(
        "depth above 100 %", [](PanelValues &v) { v.mdStdPercent = 101; },
        "Modulation depth (%) of the standard");
    // Two edits are needed: with the reset left on, the same -5 is accepted, as the next row
    // shows.
    row(
        "deviant depth read when not reset",
        [](PanelValues &v) { v.resetMdFd = false, v.mdDevPercent = -5; },
        "Modulation depth (%) of the deviant");
    row(
        "deviant depth ignored when reset", [](PanelValues &v) { v.mdDevPercent = -5; }, "");
    // The standard's carrier is 1000 Hz, so an equal difference is already too large.
    row(
        "difference not below carrier", [](PanelValues &v) { v.fdStdHz = 1000; },
        "Frequency difference (Hz) of the standard");
    row(
        "deviant difference when not reset",
        [](PanelValues &v) { v.resetMdFd = false, v.fdDevHz = 2000; },
        "Frequency difference (Hz) of the deviant");
    row(
        "duration 0", [](PanelValues &v) { v.durStdMs = 0; }, "Duration (ms) of the standard");
    // 40000 Hz * 0.02 ms / 1000 is 0.8 of a sample, so the limit depends on the rate as well as
    // the duration.
    row(
        "duration below one sample", [](PanelValues &v) { v.durDevMs = 0.02; },
        "Duration (ms) of the deviant");
    row(
        "duration above 10 s", [](PanelValues &v) { v.durDevMs = 10001; },
        "Duration (ms) of the deviant");
    row(
        "reversals 0", [](PanelValues &v) { v.nReversals = 0; }, "Number of reversals");
    row(
        "reversals 101", [](PanelValues &v) { v.nReversals = 101; }, "Number of reversals");
    row(
        "reversals to calculate 0", [](PanelValues &v) { v.nReversalsToCalc = 0; },
        "Reversals to calculate");
    // 20 against 14 reversals passes: the two fields are not checked against each other here.
    row(
        "reversals to calculate above reversals (capped later)",
        [](PanelValues &v) { v.nReversalsToCalc = 20; }, "");
    row(
        "silence negative", [](PanelValues &v) { v.silentIntervalMs = -1; },
        "Silent interval (ms)");
    row(
        "silence above 60 s", [](PanelValues &v) { v.silentIntervalMs = 60001; },
        "Silent interval (ms)");
    row(
        "ramps half the shorter duration",
        [](PanelValues &v) { v.durDevMs = 200, v.rampsMs = 100; }, "");
    // The shorter duration is 200 ms against the standard's 600, so the limit is 100 ms and 100.01
    // fails. The whole message is given because its upper limit is computed from the durations.
    row(
        "ramps beyond half the shorter duration",
        [](PanelValues &v) { v.durDevMs = 200, v.rampsMs = 100.01; },
        "Ramps (ms) must be from 0 to 100 ms (half the shorter duration).");
    row(
        "ramps negative", [](PanelValues &v) { v.rampsMs = -0.01; }, "Ramps (ms)");
    row(
        "ramps NaN", [nan](PanelValues &v) { v.rampsMs = nan; }, "Ramps (ms)");
    row(
        "level -100 dB FS", [](PanelValues &v) { v.levelDbFs = -100; }, "");
    row(
        "level below -100 dB FS", [](PanelValues &v) { v.levelDbFs = -100.01; },
        "Level (dB FS) must be from -100 to 0 dB FS.");
    row(
        "level above full scale", [](PanelValues &v) { v.levelDbFs = 0.01; }, "Level (dB FS)");
    row(
        "level NaN", [nan](PanelValues &v) { v.levelDbFs = nan; }, "Level (dB FS)");
    // In dB SPL the field holds levelDbSpl; the dB FS level is not judged.
    row(
        "70 dB SPL", [](PanelValues &v) { v.levelUnit = 1, v.levelDbSpl = 70, v.levelDbFs = 5; },
        "");
    row(
        "131 dB SPL", [](PanelValues &v) { v.levelUnit = 1, v.levelDbSpl = 131; },
        "Level (dB SPL) must be from 0 to 130 dB SPL.");
    row(
        "dB SPL below 0", [](PanelValues &v) { v.levelUnit = 1, v.levelDbSpl = -0.01; },
        "Level (dB SPL)");
}

void TestState::panelRanges()
{
    QFETCH(PanelEdit, edit);
    QFETCH(QString, field);
    // Built anew for each row, so no edit carries over into the next.
    PanelValues v = defaultPanel();
    edit(v);
    const QString message = checkPanel(v);
    // Accepted rows need their own branch: every string starts with an empty one, so startsWith
    // would pass whatever the message said.
    if (field.isEmpty())
        QVERIFY2(message.isEmpty(), qPrintable(message));
    else
        QVERIFY2(message.startsWith(field), qPrintable(message));
}

// The default results folder is one that exists: the desktop, else the
// documents, else home.
void TestState::firstExistingFolders()
{
    QTemporaryDir dir;
    const QString there = dir.path();
    // Only a path: nothing creates this folder, so it stays missing inside a directory that does
    // exist until the test ends.
    const QString missing = dir.filePath("Desktop");
    QCOMPARE(firstExistingFolder({missing, there}), there);
    QCOMPARE(firstExistingFolder({there, missing}), there);
    // An empty path and a missing one are both passed over, however many come before the first
    // folder that exists.
    QCOMPARE(firstExistingFolder({QString(), missing + "2", there}), there);
    // When no candidate exists, the result is still a path, not an empty string.
    QCOMPARE(firstExistingFolder({missing}), missing);
    QVERIFY(QFileInfo(defaultResultsFolder()).isDir());
}

// Starts a QCoreApplication, so the tests run without a display; a test that creates a widget
// would need QTEST_MAIN.
QTEST_GUILESS_MAIN(TestState)
#include "tst_state.moc"
