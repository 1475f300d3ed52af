#include "responseclock.h"

#include <QtTest>

// The reaction time runs from the sound's end to the answer, in whole ms;
// each trial counts from its own cue.
class TestResponseClock : public QObject
{
    Q_OBJECT

private slots:
    void reactionTime_data();
    void reactionTime();
    void responseTakenOnce();
    void cue_data();
    void cue();
};

void TestResponseClock::reactionTime_data()
{
    QTest::addColumn<qint64>("endNs");
    QTest::addColumn<qint64>("answerNs");
    QTest::addColumn<qint64>("lateLeadNs"); // learnt after the end was noted
    QTest::addColumn<double>("ms");
    const qint64 end = 7000000000;
    const qint64 none = 0;
    QTest::newRow("412.4 ms") << end << end + 412400000 << none << 412.0;
    QTest::newRow("412.5 ms rounds up") << end << end + 412500000 << none << 413.0;
    QTest::newRow("at the end") << end << end << none << 0.0;
    QTest::newRow("before the end") << end << end - 3000000 << none << 0.0;
    QTest::newRow("no end") << qint64(-1) << end << none << 0.0;
    // A PipeWire quantum of 512 frames at 40000 Hz, learnt after the end.
    QTest::newRow("lead learnt late") << end << end + 412400000 << qint64(12800000) << 400.0;
    QTest::newRow("lead learnt late, no end") << qint64(-1) << end << qint64(12800000) << 0.0;
}

void TestResponseClock::reactionTime()
{
    QFETCH(qint64, endNs);
    QFETCH(qint64, answerNs);
    QFETCH(qint64, lateLeadNs);
    QFETCH(double, ms);
    ResponseClock c;
    c.setSoundEnd(endNs);
    if (lateLeadNs != 0)
        c.moveSoundEnd(lateLeadNs);
    QCOMPARE(c.reactionTimeMs(answerNs), ms);
}

void TestResponseClock::responseTakenOnce()
{
    ResponseClock c;
    c.noteResponse(1000);
    QCOMPARE(c.takeResponse(5000), qint64(1000));
    QCOMPARE(c.takeResponse(6000), qint64(6000)); // none noted: now
    c.noteResponse(9000);                         // after "now": not a time to count from
    QCOMPARE(c.takeResponse(6000), qint64(6000));
}

void TestResponseClock::cue_data()
{
    QTest::addColumn<qint64>("cueNs");
    QTest::addColumn<qint64>("nowNs");
    QTest::addColumn<qint64>("counted");
    const qint64 now = 50000000000;
    QTest::newRow("the answer 3 ms ago") << now - 3000000 << now << now - 3000000;
    QTest::newRow("feedback still to come") << now + 500000000 << now << now + 500000000;
    QTest::newRow("none") << qint64(-1) << now << now;
    QTest::newRow("stale") << now - ResponseClock::kStaleNs - 1 << now << now;
}

void TestResponseClock::cue()
{
    QFETCH(qint64, cueNs);
    QFETCH(qint64, nowNs);
    QFETCH(qint64, counted);
    ResponseClock c;
    if (cueNs >= 0)
        c.setCue(cueNs);
    QCOMPARE(c.takeCue(nowNs), counted);
    QCOMPARE(c.takeCue(nowNs), nowNs); // taken once
}

QTEST_MAIN(TestResponseClock)
#include "tst_responseclock.moc"
