#include "playbackcheck.h"
#include "testmain.h"

#include <QtTest>

#include <cmath>

// The check of a trial against a recording of it, on made-up recordings: a
// clean trial, and each way a trial can reach the sink other than as built.
class TestPlaybackCheck : public QObject
{
    Q_OBJECT

private slots:
    void reportsHowTheTrialPlayed_data();
    void reportsHowTheTrialPlayed();
    void timesAFrameByTheFloorOverSeconds_data();
    void timesAFrameByTheFloorOverSeconds();
    void timedAgainByTheArrivalsAfter_data();
    void timedAgainByTheArrivalsAfter();
};

namespace {
constexpr int kRate = 40000;
constexpr int kCount = 4000;  // 100 ms
constexpr int kPeriod = 6000; // 150 ms
constexpr qint64 kDueNs = 2000000000;
constexpr qint64 kLead = 20000; // recorded frames before interval 1

enum Fault {
    None,
    LateArrivals,   // every block arrives 3-7 ms after its last frame
    ZerosInThird,   // 128 samples of interval 3 heard as silence
    DroppedInThird, // 128 samples of interval 3 never heard, the rest earlier
    SecondQuieter,  // interval 2 at 0.9
    AllHalf,        // the sink's volume at 0.5
    FourthClipped,  // interval 4 at 1.3, clipped by the device
    StoodStill,     // the source stood still 100 ms inside interval 3
    EndsEarly,      // the recording ends inside interval 2
    ThroughInput,   // through an input: 0.95, with noise
    PlayedLate,     // the stream began 1.75 s after the trial was due, and said so
};

BuiltTrial trial()
{
    BuiltTrial t;
    t.rate = kRate;
    t.firstDueNs = kDueNs;
    for (int k = 0; k < 4; ++k) {
        TrialInterval iv;
        iv.samples.resize(kCount);
        for (int i = 0; i < kCount; ++i) {
            const double ramp = std::min({1.0, i / 200.0, (kCount - 1 - i) / 200.0});
            iv.samples[i] = 0.8 * ramp * std::sin(2 * M_PI * 1000.0 * i / kRate + 0.3 * k);
        }
        iv.count = kCount;
        iv.onsetFrame = 1000 + qint64(k + 1) * kPeriod;
        t.intervals.append(iv);
    }
    return t;
}

// The recording of `t` under `fault`: interval 1 at frame kLead, blocks of
// 512 frames that arrive as they are captured (frame 0 at the due time less
// kLead frames) unless the fault says otherwise.
Recording recording(const BuiltTrial &t, Fault fault)
{
    Recording r;
    r.rate = kRate;
    r.firstFrame = 100000;
    QVector<float> s(kLead + 4 * kPeriod + 20000, 0.0f);
    for (int k = 0; k < 4; ++k) {
        const TrialInterval &iv = t.intervals[k];
        const qint64 at = kLead + iv.onsetFrame - t.intervals[0].onsetFrame;
        for (int i = 0; i < kCount; ++i) {
            double v = iv.samples[i];
            if ((fault == SecondQuieter && k == 1))
                v *= 0.9;
            if (fault == AllHalf)
                v *= 0.5;
            if (fault == FourthClipped && k == 3)
                v = std::clamp(v * 1.3, -1.0, 1.0);
            if (fault == ThroughInput)
                v = 0.95 * v + 1e-4 * std::sin(i * 1.7);
            s[int(at + i)] = float(v);
        }
    }
    const qint64 third = kLead + 2 * kPeriod;
    if (fault == ZerosInThird)
        std::fill(s.begin() + third + 2000, s.begin() + third + 2128, 0.0f);
    if (fault == DroppedInThird)
        s.remove(int(third + 2000), 128), s.append(QVector<float>(128, 0.0f));
    if (fault == EndsEarly)
        s.resize(int(kLead + kPeriod + 1000));
    r.samples = s;
    const double zeroNs = double(kDueNs) - double(r.firstFrame + kLead) * 1e9 / kRate;
    for (qint64 f = 512; f <= s.size(); f += 512) {
        const qint64 end = r.firstFrame + f;
        double ns = zeroNs + double(end) * 1e9 / kRate;
        if (fault == LateArrivals)
            ns += 3e6 + 2e6 * (f / 512 % 3);
        if (fault == StoodStill && f > third + 2000)
            ns += 100e6;
        r.chunks.append({end, qint64(std::llround(ns))});
    }
    return r;
}
} // namespace

void TestPlaybackCheck::reportsHowTheTrialPlayed_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("asBuilt");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<double>("onsetErrorMs"); // every interval's
    QTest::addColumn<QVector<int>>("ioiErrors");
    QTest::addColumn<double>("worstLevelDb");

    const QVector<int> exact{0, 0, 0, 0};
    QTest::newRow("clean") << int(None) << true << true << "" << 0.0 << exact << 0.0;
    QTest::newRow("arrivals late")
        << int(LateArrivals) << true << true << "" << 3.0 << exact << 0.0;
    QTest::newRow("128 samples of silence")
        << int(ZerosInThird) << true << false << "128 samples missing in interval 3" << 0.0 << exact
        << -0.156;
    QTest::newRow("128 samples dropped")
        << int(DroppedInThird) << true << false << "128 samples missing in interval 3" << -999.0
        << QVector<int>{0, 0, 0, -128} << -0.156;
    QTest::newRow("level of one interval")
        << int(SecondQuieter) << true << false << "interval 2 -0.92 dB from its built level" << 0.0
        << exact << -0.915;
    QTest::newRow("volume") << int(AllHalf) << true << false
                            << "interval 1 -6.02 dB from its built level" << 0.0 << exact << -6.02;
    QTest::newRow("clipped") << int(FourthClipped) << true << false
                             << "QRegExp:^\\d+ samples at full scale in interval 4$" << 0.0 << exact
                             << 2.205;
    QTest::newRow("source stood still")
        << int(StoodStill) << true << false << "4000 samples added in interval 3" << -999.0
        << QVector<int>{0, 0, 0, 4000} << 0.0;
    QTest::newRow("recording ends")
        << int(EndsEarly) << false << false << "the recording ends inside interval 2" << 0.0
        << exact << 0.0;
    QTest::newRow("through an input")
        << int(ThroughInput) << true << true << "" << 0.0 << exact << -0.446;
    QTest::newRow("played late, where the output said")
        << int(PlayedLate) << true << true << "" << 1750.0 << exact << 0.0;
}

void TestPlaybackCheck::reportsHowTheTrialPlayed()
{
    QFETCH(int, fault);
    QFETCH(bool, checked);
    QFETCH(bool, asBuilt);
    QFETCH(QString, problem);
    QFETCH(double, onsetErrorMs);
    QFETCH(QVector<int>, ioiErrors);
    QFETCH(double, worstLevelDb);

    BuiltTrial t = trial();
    const Recording r = recording(t, Fault(fault));
    if (fault == PlayedLate) {
        t.firstDueNs = kDueNs - 1750000000;
        t.playedFirstNs = kDueNs;
    }
    const TrialCheck c =
        checkTrial(t, r, fault == ThroughInput ? CheckSource::Input : CheckSource::Monitor);
    if (problem.startsWith("QRegExp:"))
        QVERIFY2(QRegExp(problem.mid(8)).exactMatch(c.problem), qPrintable(c.problem));
    else
        QCOMPARE(c.problem, problem);
    QCOMPARE(c.checked, checked);
    QCOMPARE(c.playedAsBuilt, asBuilt);
    if (!checked)
        return;
    QCOMPARE(c.intervals.size(), 4);
    for (int k = 0; k < 4; ++k) {
        const IntervalCheck &i = c.intervals[k];
        QVERIFY(i.found);
        QCOMPARE(i.ioiErrorSamples, ioiErrors[k]);
        if (onsetErrorMs > -999 || k < 2)
            QVERIFY2(std::abs(i.onsetErrorMs - std::max(0.0, onsetErrorMs)) < 0.001,
                     qPrintable(QString("interval %1: %2 ms").arg(k + 1).arg(i.onsetErrorMs)));
    }
    QVERIFY2(std::abs(c.worstLevelDb - worstLevelDb) < 0.01,
             qPrintable(QString::number(c.worstLevelDb)));
    if (fault == ThroughInput)
        QVERIFY(c.latencySpreadMs < 0.001);
}

void TestPlaybackCheck::timesAFrameByTheFloorOverSeconds_data()
{
    QTest::addColumn<double>("stoodStillMs"); // at 2 s
    QTest::addColumn<double>("driftPpm");     // of the capture's clock
    QTest::addColumn<double>("withinMs");
    QTest::newRow("clean") << 0.0 << 0.0 << 0.005;
    QTest::newRow("stood still 100 ms before") << 100.0 << 0.0 << 0.005;
    // Blocks from before a shorter stretch may still count, by less than
    // the 1 ms they may lie below the near ones.
    QTest::newRow("stood still 2 ms before") << 2.0 << 0.0 << 1.0;
    QTest::newRow("a card 20 ppm fast") << 0.0 << 20.0 << 0.1;
}

// Blocks of 2048 frames over 8 s, each arriving 0.2-3 ms after it was
// captured but one every 2 s at once: frame 3 s in is timed by those,
// seconds away, and not by the blocks from before its source stood still.
void TestPlaybackCheck::timesAFrameByTheFloorOverSeconds()
{
    QFETCH(double, stoodStillMs);
    QFETCH(double, driftPpm);
    QFETCH(double, withinMs);
    const auto capturedNs = [&](qint64 frame) {
        const double stood = frame >= 2 * kRate ? stoodStillMs * 1e6 : 0;
        return kDueNs + frame * 1e9 / kRate * (1 + driftPpm * 1e-6) + stood;
    };
    Recording r;
    r.rate = kRate;
    for (qint64 end = 2048, i = 0; end <= 8 * kRate; end += 2048, ++i) {
        const bool atOnce = i % 39 == 7;
        const double delayNs = atOnce ? 0 : 0.2e6 + 2.8e6 * std::abs(std::sin(1.3 * double(i)));
        r.chunks.append({end, qint64(capturedNs(end) + delayNs)});
    }
    const qint64 frame = 3 * kRate + 100;
    const double errorMs = (recordedFrameNs(r, frame, kRate / 2) - capturedNs(frame)) / 1e6;
    QVERIFY2(std::abs(errorMs) <= withinMs, qPrintable(QString::number(errorMs)));
}

void TestPlaybackCheck::timedAgainByTheArrivalsAfter_data()
{
    QTest::addColumn<double>("laterDelayMs"); // of the blocks after the trial
    QTest::addColumn<double>("shiftMs");      // of every onset
    QTest::newRow("arriving at once") << 0.0 << -0.2;
    QTest::newRow("arriving later still") << 0.5 << 0.0;
    QTest::newRow("from a stretch after the source stood still") << -5.0 << 0.0;
}

// The check's recording: every block 0.2 ms late. The arrivals of the 5 s
// after it time its onsets again, earlier only, and never by blocks that lie
// lower than the arrivals' scatter (the source stood still between).
void TestPlaybackCheck::timedAgainByTheArrivalsAfter()
{
    QFETCH(double, laterDelayMs);
    QFETCH(double, shiftMs);
    const BuiltTrial t = trial();
    Recording r = recording(t, None);
    for (RecordedChunk &c : r.chunks)
        c.arrivalNs += 200000;
    const TrialCheck checked = checkTrial(t, r);
    QVERIFY(checked.playedAsBuilt);
    QVERIFY(std::abs(checked.worstOnsetErrorMs - 0.2) < 0.001);

    Recording later = r;
    later.samples.clear();
    const RecordedChunk last = r.chunks.last();
    for (qint64 f = 512; f <= 5 * kRate; f += 512)
        later.chunks.append({last.endFrame + f, last.arrivalNs - 200000 +
                                                    qint64(std::llround(f * 1e9 / kRate)) +
                                                    qint64(std::llround(laterDelayMs * 1e6))});
    TrialCheck retimed = checked;
    retimeOnsets(retimed, later);
    for (int k = 0; k < 4; ++k) {
        const IntervalCheck &before = checked.intervals[k], &now = retimed.intervals[k];
        QCOMPARE(now.frame, before.frame);
        // Less the drift the arrivals' floor allows over the second or so
        // between.
        QVERIFY2(std::abs(now.onsetErrorMs - before.onsetErrorMs - shiftMs) < 0.005,
                 qPrintable(QString::number(now.onsetErrorMs - before.onsetErrorMs)));
        QCOMPARE(now.onsetNs - before.onsetNs, (now.onsetErrorMs - before.onsetErrorMs) * 1e6);
    }
    QVERIFY(std::abs(retimed.worstOnsetErrorMs - (0.2 + shiftMs)) < 0.005);
    QCOMPARE(retimed.playedAsBuilt, checked.playedAsBuilt);
    QCOMPARE(retimed.worstLevelDb, checked.worstLevelDb);
}

FDMD_TEST_MAIN(TestPlaybackCheck)
#include "tst_playbackcheck.moc"
