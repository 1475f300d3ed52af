#include "audiobytes.h"
#include "monitorrecorder.h"
#include "outputchoice.h"
#include "responseclock.h"
#include "sinkrecording.h"
#include "soundserver.h"
#include "testmain.h"
#include "trialsound.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

// The check's recording of the sink's monitor through libpulse: it hears what
// the sink played, sample for sample, keeps time with the monotonic clock as
// the test's own recording does, and a source that does not exist fails.
class TestMonitorRecorder : public QObject
{
    Q_OBJECT

private slots:
    void init() { SKIP_WITHOUT_SOUND_SERVER(); }
    void recordsWhatTheSinkPlayed_data();
    void recordsWhatTheSinkPlayed();
    void missingSourceFails();
};

void TestMonitorRecorder::recordsWhatTheSinkPlayed_data()
{
    QTest::addColumn<QString>("sink");
    QTest::newRow("testsink") << "testsink";
    QTest::newRow("default sink") << "";
}

void TestMonitorRecorder::recordsWhatTheSinkPlayed()
{
    QFETCH(QString, sink);
    constexpr int kRate = 40000;
    MonitorRecorder recorder;
    QVERIFY(recorder.start(MonitorRecorder::monitorOf(sink), kRate));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.recording() && recorder.framesRecorded() > 0, 5000);
    QElapsedTimer clock;
    clock.start();
    const qint64 clockZeroNs = monotonicNowNs() - clock.nsecsElapsed();
    SinkRecorder own;
    QVERIFY(own.start(clock));

    // One 50-ms interval, never zero, of a known shape.
    QVector<TrialInterval> intervals(1);
    intervals[0].samples.resize(kRate / 20);
    for (int i = 0; i < intervals[0].samples.size(); ++i)
        intervals[0].samples[i] = 0.2 + 0.1 * std::sin(i * 0.01);
    intervals[0].count = intervals[0].samples.size();
    TrialSound sound;
    QSignalSpy finished(&sound, &TrialSound::finished);
    const qint64 fromFrame = recorder.framesRecorded();
    sound.play(outputDevice(kSystemDefaultOutput), playbackFormat(kRate), intervals, 100, 1, -1);
    QVERIFY(finished.wait(5000));
    QTest::qWait(400);
    // Before the test's recording stops: its 5-ms request gone, PulseAudio's
    // null sink renders further ahead, and the last blocks the check's
    // recording gets lie 15 ms below the others.
    const Recording r = recorder.snapshot(fromFrame, recorder.framesRecorded(), 0);
    const QVector<float> heard = own.stop();
    QCOMPARE(r.rate, kRate);
    QVERIFY(!r.chunks.isEmpty());

    const QVector<Sound> mine = findSounds(r.samples, 200);
    const QVector<Sound> theirs = findSounds(heard, 200);
    QCOMPARE(mine.size(), 1);
    QCOMPARE(theirs.size(), 1);
    QCOMPARE(mine[0].length, intervals[0].count);
    for (int i = 0; i < intervals[0].count; ++i)
        QCOMPARE(r.samples[mine[0].onset + i], float(intervals[0].samples[i]));

    // Both recordings place the onset at one time on the one clock.
    double best = 1e300;
    // From the arrivals of the second after the onset, as the test's own.
    const qint64 onsetFrame = r.firstFrame + mine[0].onset;
    for (const RecordedChunk &c : r.chunks)
        if (c.endFrame >= onsetFrame && c.endFrame <= onsetFrame + kRate)
            best = std::min(best, double(c.arrivalNs) - double(c.endFrame) * 1e9 / kRate);
    const double mineNs = best + double(r.firstFrame + mine[0].onset) * 1e9 / kRate;
    const double theirsNs = clockZeroNs + own.sampleTimeNearNs(theirs[0].onset);
    qInfo("onset: the check's recording %.3f ms from the test's", (mineNs - theirsNs) / 1e6);
    QVERIFY2(std::abs(mineNs - theirsNs) < 5e6,
             qPrintable(QString::number((mineNs - theirsNs) / 1e6)));
}

void TestMonitorRecorder::missingSourceFails()
{
    MonitorRecorder recorder;
    recorder.start("no-such-sink.monitor", 40000);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.failed(), 5000);
    QVERIFY(!recorder.recording());
}

FDMD_TEST_MAIN(TestMonitorRecorder)
#include "tst_monitorrecorder.moc"
