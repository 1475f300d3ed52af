/*
 * Checks the arithmetic that brings stimuli to a sound level. Three table tests call splFactor,
 * clipText and fitsFullScale on plain numbers. The two splBuild tests run buildStimuli on
 * sinusoids and turn the measured RMS of the standard back into dB SPL, using the same calibration
 * that went in. The calibration is the level of a sine at full scale, whose RMS is 1/sqrt(2).
 */
#include "level.h"
#include "stimulus.h"
#include "toolkit.h"

#include <QtTest>

#include <cmath>

namespace {
QString fmt(double v)
{
    // Twelve significant digits, so that a miss of 1e-9 dB near 70 can still be seen in a failure
    // message.
    return QString::number(v, 'g', 12);
}

double db(double ratio)
{
    // The factor 20 is for amplitude ratios: a ratio of 10 gives 20 dB.
    return 20 * std::log10(ratio);
}

// A sinusoid's settings: standard depth `mdStd`, deviant depth `mdDev`.
StimulusSettings sinusoid(double mdStd, double mdDev)
{
    StimulusSettings s;
    s.nTimePoints = 10;
    // Index 0 is the standard and 1 the deviant; they differ in modulation depth alone.
    for (int k = 0; k < 2; ++k) {
        s.stimulus[k].nSamples = 24000;
        s.stimulus[k].fmPhase = M_PI;
    }
    s.stimulus[0].md = mdStd;
    s.stimulus[1].md = mdDev;
    return s;
}

// A constant in place of random numbers, so two builds from the same settings can be compared
// sample by sample.
int noRandom()
{
    return 0;
}
} // namespace

class TestLevel : public QObject
{
    Q_OBJECT
private slots:
    void factor_data();
    void factor();
    void clipMessage_data();
    void clipMessage();
    void fitsFloat32FullScale_data();
    void fitsFloat32FullScale();
    void splBuildScalesEveryInterval_data();
    void splBuildScalesEveryInterval();
    void splBuildDuringRun();
};

void TestLevel::factor_data()
{
    QTest::addColumn<double>("levelDbSpl");
    QTest::addColumn<double>("calibration");
    QTest::addColumn<double>("standardRms");
    QTest::addColumn<double>("expected");
    const double sineRms = 1 / std::sqrt(2.0);
    QTest::newRow("full-scale sine at its calibration") << 100.0 << 100.0 << sineRms << 1.0;
    QTest::newRow("30 dB below") << 70.0 << 100.0 << sineRms << std::pow(10.0, -1.5);
    // 6 dB below the calibration is a factor of 0.501 on the sine's RMS of 0.707, or 0.354; a
    // standard of RMS 0.5 then needs about 0.709.
    QTest::newRow("standard of RMS 0.5 at 94 of 100")
        << 94.0 << 100.0 << 0.5 << sineRms * std::pow(10.0, -0.3) / 0.5;
    // A silent standard can reach no level; the factor must be 0 and not the result of a division
    // by zero.
    QTest::newRow("silent standard") << 70.0 << 100.0 << 0.0 << 0.0;
    QTest::newRow("NaN level") << qQNaN() << 100.0 << sineRms << 0.0;
}

void TestLevel::factor()
{
    QFETCH(double, levelDbSpl);
    QFETCH(double, calibration);
    QFETCH(double, standardRms);
    QFETCH(double, expected);
    const double f = splFactor(levelDbSpl, calibration, standardRms);
    // The tolerance is relative above 1 and stays at 1e-12 below it.
    QVERIFY2(std::abs(f - expected) <= 1e-12 * std::max(1.0, expected),
             qPrintable(QString("factor %1, expected %2").arg(fmt(f), fmt(expected))));
}

void TestLevel::clipMessage_data()
{
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("appliedDbFs");
    QTest::addColumn<QString>("peakText");
    QTest::addColumn<QString>("highestText");
    // The case: 1.427 of full scale at 0 dB FS.
    QTest::newRow("+3.1 at 0 dB FS") << 1.427 << 0.0 << "+3.1 dB FS"
                                     << "-3.1 dB FS";
    // The peak is 3.09 dB over at the level applied, so the highest that fits is -10 - 3.09,
    // rounded down to -13.1.
    QTest::newRow("at -10 dB FS") << 1.427 << -10.0 << "+3.1 dB FS"
                                  << "-13.1 dB FS";
    // -3.0001 must not be shown as -3.0, which would clip again; the peak is
    // rounded up alike.
    QTest::newRow("rounded outwards") << std::pow(10.0, 3.0001 / 20) << 0.0 << "+3.1 dB FS"
                                      << "-3.1 dB FS";
    QTest::newRow("a hair beyond full scale") << 1.0001 << 0.0 << "+0.1 dB FS"
                                              << "-0.1 dB FS";
}

void TestLevel::clipMessage()
{
    QFETCH(double, peak);
    QFETCH(double, appliedDbFs);
    QFETCH(QString, peakText);
    QFETCH(QString, highestText);
    const QString text = clipText(peak, appliedDbFs);
    QVERIFY2(text.contains("peak would be " + peakText) &&
                 text.contains("\"Level\" that fits is " + highestText + ". Nothing was played."),
             qPrintable(text));
    // Typed as 100 dB SPL: also the highest level in dB SPL, rounded down.
    const QString spl = clipText(peak, appliedDbFs, 100.0);
    // 100 less an excess of 3.09 dB is 96.91, shown as 96.9 whatever the dB FS applied. The row
    // with peak 1.0001 is left out, as its excess is far below 0.1 dB.
    if (peak > 1.1)
        QVERIFY2(spl.contains(highestText + " (96.9 dB SPL)"), qPrintable(spl));
}

void TestLevel::fitsFloat32FullScale_data()
{
    QTest::addColumn<double>("peak");
    QTest::addColumn<bool>("fits");
    QTest::newRow("1") << 1.0 << true;
    // Floats just above 1 are about 1.2e-7 apart, so 1 + 1e-12 rounds to 1.0f, while 1 + 1e-6
    // stays above it.
    QTest::newRow("1 + 1e-12 (sent as 1.0f)") << 1.0 + 1e-12 << true;
    QTest::newRow("1 + 1e-6") << 1.0 + 1e-6 << false;
    QTest::newRow("1.427") << 1.427 << false;
    QTest::newRow("0") << 0.0 << true;
}

void TestLevel::fitsFloat32FullScale()
{
    QFETCH(double, peak);
    QFETCH(bool, fits);
    QCOMPARE(fitsFullScale(peak), fits);
}

void TestLevel::splBuildScalesEveryInterval_data()
{
    QTest::addColumn<double>("mdStd");
    QTest::addColumn<double>("mdDev");
    QTest::addColumn<double>("rampS");
    QTest::newRow("tone and modulated deviant") << 0.0 << 0.5 << 0.0;
    QTest::newRow("with 50 ms ramps") << 0.3 << 0.8 << 0.05;
}

// The standard's RMS over its samples as built (ramps included) reads the
// level under the calibration; the deviant is scaled by the same factor.
void TestLevel::splBuildScalesEveryInterval()
{
    QFETCH(double, mdStd);
    QFETCH(double, mdDev);
    QFETCH(double, rampS);
    StimulusSettings s = sinusoid(mdStd, mdDev);
    s.rampDurS = rampS;
    QVector<double> t, std0, dev0, std1, dev1;
    // Built before the dB SPL settings are made, as the unscaled reference for the second build.
    buildStimuli(s, true, noRandom, &t, &std0, &dev0);
    s.levelInSpl = true;
    s.levelDbSpl = 70.0;
    s.dbSplFullScaleSine = 100.0;
    double applied = 0;
    buildStimuli(s, true, noRandom, &t, &std1, &dev1, nullptr, &applied);
    // Multiplying by sqrt(2) relates the RMS to that of a full-scale sine, which by the
    // calibration is 100 dB SPL.
    const double heard = 100.0 + db(rms(std1) * std::sqrt(2.0));
    QVERIFY2(std::abs(heard - 70.0) < 1e-9, qPrintable(fmt(heard)));
    const double factor = std::pow(10.0, applied / 20);
    // Each 97th sample is enough to show a common factor without comparing them all.
    for (int i = 0; i < dev0.size(); i += 97)
        QVERIFY2(std::abs(dev1[i] - dev0[i] * factor) < 1e-12, qPrintable(QString::number(i)));
    // The dB reported in applied must equal the change really measured on the standard.
    QVERIFY2(std::abs(applied - db(rms(std1) / rms(std0))) < 1e-9, qPrintable(fmt(applied)));
}

// A kept standard is scaled anew with the new deviant: the level holds trial
// after trial.
void TestLevel::splBuildDuringRun()
{
    // The level has to hold whether or not the RMS of the intervals is equalized.
    for (bool equalize : {true, false}) {
        StimulusSettings s = sinusoid(0.0, 0.5);
        s.equalizeRms = equalize;
        s.levelInSpl = true;
        s.levelDbSpl = 60.0;
        s.dbSplFullScaleSine = 100.0;
        QVector<double> t, st, dev;
        double applied = 0;
        buildStimuli(s, true, noRandom, &t, &st, &dev, nullptr, &applied);
        // Hands the dB of the first build to the second, which receives st already scaled by them.
        s.levelDbFs = applied;
        s.stimulus[1].md = 0.2;
        // With false the standard in st is kept. Scaling it again on top of the first factor would
        // move it away from 60 dB SPL.
        buildStimuli(s, false, noRandom, &t, &st, &dev, nullptr, &applied);
        const double heard = 100.0 + db(rms(st) * std::sqrt(2.0));
        QVERIFY2(std::abs(heard - 60.0) < 1e-9,
                 qPrintable(QString("equalize %1: %2").arg(equalize).arg(fmt(heard))));
    }
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestLevel)
#include "tst_level.moc"
