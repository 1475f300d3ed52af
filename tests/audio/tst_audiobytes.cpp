/*
 * Checks the arithmetic between the sound vectors and the audio output: samples to bytes, the
 * period of a trial, the sound of each interval, and the sampling rate with its format. Each
 * function is called directly with values from a table, without a window or sound device. Many
 * rows hold input at or beyond the limits, where the result must be clamped, empty or zero.
 */
#include "audiobytes.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestAudioBytes : public QObject
{
    Q_OBJECT

private slots:
    void bytes_data();
    void bytes();
    void period_data();
    void period();
    void intervalChoice_data();
    void intervalChoice();
    void rateAndFormat();
};

void TestAudioBytes::bytes_data()
{
    QTest::addColumn<QVector<double>>("samples");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("lead");
    QTest::addColumn<QByteArray>("expected");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1.5 is 0x3fc00000 as a 32-bit float, stored with its lowest byte first. Values above 1 pass
    // through unchanged.
    QTest::newRow("1.5 unclipped")
        << QVector<double>{1.5} << 1 << 0 << QByteArray::fromHex("0000c03f");
    QTest::newRow("-0.25") << QVector<double>{-0.25} << 1 << 0 << QByteArray::fromHex("000080be");
    QTest::newRow("full scale, order kept")
        << QVector<double>{1.0, -1.0} << 2 << 0 << QByteArray::fromHex("0000803f000080bf");
    QTest::newRow("nearest single")
        << QVector<double>{0.1} << 1 << 0 << QByteArray::fromHex("cdcccc3d");
    // The lead counts samples, not bytes: 2 samples give 8 zero bytes before the sound.
    QTest::newRow("lead of zeros")
        << QVector<double>{1.5} << 1 << 2 << QByteArray::fromHex("00000000000000000000c03f");
    // Only the samples that exist are written, so the missing four are not filled with zeros.
    QTest::newRow("count beyond the vector")
        << QVector<double>{1.5} << 5 << 0 << QByteArray::fromHex("0000c03f");
    QTest::newRow("count below the vector")
        << QVector<double>{1.5, 2.0} << 1 << 0 << QByteArray::fromHex("0000c03f");
    QTest::newRow("negative count") << QVector<double>{1.5} << -3 << 0 << QByteArray();
    QTest::newRow("NaN as silence")
        << QVector<double>{nan} << 1 << 0 << QByteArray::fromHex("00000000");
    // Values too large for a float become the largest finite one of the same sign, 0x7f7fffff or
    // 0xff7fffff, not infinity.
    QTest::newRow("beyond float range")
        << QVector<double>{1e300, -HUGE_VAL} << 2 << 0 << QByteArray::fromHex("ffff7f7fffff7fff");
}

void TestAudioBytes::bytes()
{
    QFETCH(QVector<double>, samples);
    QFETCH(int, count);
    QFETCH(int, lead);
    QFETCH(QByteArray, expected);
    const QByteArray got = float32leBytes(samples, count, lead);
    QVERIFY2(got == expected,
             qPrintable("got " + got.toHex(' ') + ", expected " + expected.toHex(' ')));
}

void TestAudioBytes::period_data()
{
    QTest::addColumn<double>("silent");
    QTest::addColumn<QVector<double>>("dur");
    QTest::addColumn<int>("ms");
    // The silent interval plus the longer of the two durations, in whole ms: 1.0 + 0.6 s gives
    // 1600.
    QTest::newRow("defaults") << 1.0 << QVector<double>{0.6, 0.6} << 1600;
    QTest::newRow("longer standard sets T") << 0.5 << QVector<double>{0.6, 0.4} << 1100;
    QTest::newRow("longer deviant sets T") << 0.5 << QVector<double>{0.4, 0.6} << 1100;
    // 10.5 ms is cut to 10, not rounded up.
    QTest::newRow("truncated") << 0.0105 << QVector<double>{0.0, 0.0} << 10;
    QTest::newRow("NaN") << std::nan("") << QVector<double>{0.6, 0.6} << 0;
    QTest::newRow("negative") << -2.0 << QVector<double>{0.6, 0.6} << 0;
    // Limited to the largest int, because converting a double beyond the range of int is undefined
    // in C++.
    QTest::newRow("huge") << 1e300 << QVector<double>{0.6, 0.6} << std::numeric_limits<int>::max();
}

void TestAudioBytes::period()
{
    QFETCH(double, silent);
    QFETCH(QVector<double>, dur);
    QFETCH(int, ms);
    QCOMPARE(trialPeriodMs(silent, dur), ms);
}

void TestAudioBytes::intervalChoice_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("stdSize");
    QTest::addColumn<int>("devSize");
    QTest::addColumn<bool>("deviant");
    QTest::addColumn<int>("count");
    // stimSequence {false, false, true, false}, nSamples {24000, 16000}
    QTest::newRow("interval 1: standard") << 0 << 24000 << 16000 << false << 24000;
    // k counts from 0, so the third interval is k = 2. Its entry in stimSequence is true, which
    // selects the deviant and its 16000 samples.
    QTest::newRow("interval 3: deviant") << 2 << 24000 << 16000 << true << 16000;
    QTest::newRow("interval 4: standard") << 3 << 24000 << 16000 << false << 24000;
    // The count never exceeds the vector's real size, so playback cannot read past its end.
    QTest::newRow("vector shorter than count") << 2 << 24000 << 100 << true << 100;
    QTest::newRow("after the fourth: nothing") << 4 << 24000 << 16000 << false << 0;
    QTest::newRow("negative index: nothing") << -1 << 24000 << 16000 << false << 0;
}

void TestAudioBytes::intervalChoice()
{
    QFETCH(int, k);
    QFETCH(int, stdSize);
    QFETCH(int, devSize);
    QFETCH(bool, deviant);
    QFETCH(int, count);
    const IntervalSound s =
        intervalSound(k, 4, {false, false, true, false}, {24000, 16000}, stdSize, devSize);
    QCOMPARE(s.deviant, deviant);
    QCOMPARE(s.count, count);
}

void TestAudioBytes::rateAndFormat()
{
    // The fraction is dropped; NaN and negative rates become 0.
    QCOMPARE(sampleRateHz(40000.9), 40000);
    QCOMPARE(sampleRateHz(std::nan("")), 0);
    QCOMPARE(sampleRateHz(-40000.0), 0);
    const QAudioFormat f = playbackFormat(40000);
    QCOMPARE(f.sampleRate(), 40000);
    QCOMPARE(f.channelCount(), 1);
    // Has to agree with what float32leBytes writes: 4 bytes per sample, little-endian, floating
    // point.
    QCOMPARE(f.sampleSize(), 32);
    QCOMPARE(f.codec(), QString("audio/pcm"));
    QCOMPARE(f.byteOrder(), QAudioFormat::LittleEndian);
    QCOMPARE(f.sampleType(), QAudioFormat::Float);
}

QTEST_GUILESS_MAIN(TestAudioBytes)
#include "tst_audiobytes.moc"
