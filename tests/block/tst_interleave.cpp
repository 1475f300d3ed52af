#include "interleave.h"
#include "staircase.h"
#include "trackrule.h"

#include <QtTest>

#include <cmath>
#include <random>

// The rule that picks an interleaved track: at random among the unfinished
// tracks, never more than "Most trials in a row" from one while another is
// open, and every track played to its own end, over many seeds with tracks
// run by the program's own staircase.
class TestInterleave : public QObject
{
    Q_OBJECT
private slots:
    void pick_data();
    void pick();
    void drawsFollowTheirCounter();
    void simulatedBlocks_data();
    void simulatedBlocks();
};

void TestInterleave::pick_data()
{
    QTest::addColumn<QVector<bool>>("finished");
    QTest::addColumn<QVector<int>>("history");
    QTest::addColumn<int>("mostInRow");
    QTest::addColumn<QVector<int>>("allowed");
    const bool o = false, f = true;
    QTest::newRow("fresh block: any track")
        << QVector<bool>{o, o, o} << QVector<int>{} << 3 << QVector<int>{0, 1, 2};
    QTest::newRow("below the limit: any track")
        << QVector<bool>{o, o, o} << QVector<int>{0, 1, 1} << 3 << QVector<int>{0, 1, 2};
    QTest::newRow("at the limit: another track")
        << QVector<bool>{o, o, o} << QVector<int>{2, 1, 1, 1} << 3 << QVector<int>{0, 2};
    QTest::newRow("at the limit, one other open")
        << QVector<bool>{o, f, o} << QVector<int>{0, 0, 0} << 3 << QVector<int>{2};
    QTest::newRow("at the limit, the only one open")
        << QVector<bool>{o, f, f} << QVector<int>{0, 0, 0, 0, 0} << 3 << QVector<int>{0};
    QTest::newRow("one in a row: alternate")
        << QVector<bool>{o, o} << QVector<int>{0, 1} << 1 << QVector<int>{0};
    QTest::newRow("last track just finished")
        << QVector<bool>{f, o, o} << QVector<int>{0, 0, 0} << 3 << QVector<int>{1, 2};
    QTest::newRow("finished tracks never picked")
        << QVector<bool>{f, o, f, o} << QVector<int>{1} << 10 << QVector<int>{1, 3};
    QTest::newRow("all finished") << QVector<bool>{f, f} << QVector<int>{0, 1} << 3
                                  << QVector<int>{-1};
    QTest::newRow("ten in a row") << QVector<bool>{o, o} << QVector<int>(9, 1) << 10
                                  << QVector<int>{0, 1};
}

// Every allowed track is picked, about equally often, and no other.
void TestInterleave::pick()
{
    QFETCH(QVector<bool>, finished);
    QFETCH(QVector<int>, history);
    QFETCH(int, mostInRow);
    QFETCH(QVector<int>, allowed);
    const int draws = 6000;
    QMap<int, int> count;
    for (int i = 0; i < draws; ++i)
        ++count[pickTrack(finished, history, mostInRow, blockDraw(7, BlockStream::Track, i))];
    QCOMPARE(count.keys().toVector(), allowed);
    const double expected = double(draws) / allowed.size();
    for (int t : allowed)
        QVERIFY2(std::abs(count[t] - expected) < 0.1 * expected,
                 qPrintable(QString("track %1 picked %2 times, expected about %3")
                                .arg(t)
                                .arg(count[t])
                                .arg(expected)));
}

// A draw is a function of seed, stream and counter alone: a block rebuilt
// after an interruption draws the same numbers on.
void TestInterleave::drawsFollowTheirCounter()
{
    QCOMPARE(blockDraw(42, BlockStream::Track, 17), blockDraw(42, BlockStream::Track, 17));
    QVERIFY(blockDraw(42, BlockStream::Track, 17) != blockDraw(42, BlockStream::Track, 18));
    QVERIFY(blockDraw(42, BlockStream::Track, 17) != blockDraw(43, BlockStream::Track, 17));
    QVERIFY(blockDraw(42, BlockStream::Track, 17) != blockDraw(42, BlockStream::Shuffle, 17));
    // A fixed point, so a recorded seed plays the same in later versions.
    QCOMPARE(drawBelow(blockDraw(1, BlockStream::Track, 0), 1000), 859);
}

namespace {
// A listener whose proportion correct rises with the deviant's value in dB
// (2AFC: from 0.5), with lapses.
struct Listener
{
    double midpointDb;
    double slopePerDb;
    double lapse;
    double pCorrect(double value) const
    {
        const double x = 20 * std::log10(value);
        return 0.5 + (0.5 - lapse) / (1 + std::exp(-slopePerDb * (x - midpointDb)));
    }
};

struct SimTrack
{
    Data data;
    Listener listener;
};

SimTrack simTrack(int mainParameter, int nReversals, double target, double midpointDb)
{
    SimTrack t;
    Data &d = t.data;
    d.mainParameter = mainParameter;
    d.soundType = 0;
    d.nReversals = nReversals;
    d.nReversalsToCalc = qMin(8, nReversals);
    d.reversalValues = QVector<double>(nReversals, 0.0);
    d.track.targetPercent = target;
    resetDeviantStart(mainParameter, d.md, d.fd, d.cf);
    t.listener = {midpointDb, 0.5, 0.02};
    return t;
}
} // namespace

void TestInterleave::simulatedBlocks_data()
{
    QTest::addColumn<int>("tracks");
    QTest::newRow("two tracks") << 2;
    QTest::newRow("three tracks") << 3;
    QTest::newRow("five tracks") << 5;
}

// Over 400 seeds per row, with "Most trials in a row" from 1 to 10: no run of
// one track is longer than the limit unless every other track had finished
// when it went on, and every track ends at its own number of reversals.
void TestInterleave::simulatedBlocks()
{
    QFETCH(int, tracks);
    int loneRuns = 0;
    for (quint32 seed = 1; seed <= 400; ++seed) {
        const int mostInRow = 1 + int(seed % 10);
        std::mt19937 answers(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        QVector<SimTrack> t;
        for (int i = 0; i < tracks; ++i)
            t << simTrack(i % 2, 4 + (i * 3 + int(seed)) % 11, i % 3 == 2 ? 75.0 : 66.7,
                          i % 2 ? -20.0 - 2 * i : -30.0 + i);
        QVector<bool> finished(tracks, false);
        QVector<int> history;
        int trial = 0;
        for (;; ++trial) {
            QVERIFY2(trial < 20000, qPrintable(QString("seed %1 never ends").arg(seed)));
            const int k = pickTrack(finished, history, mostInRow,
                                    blockDraw(seed, BlockStream::Track, quint64(trial)));
            if (k < 0)
                break;
            QVERIFY(!finished[k]);
            const int othersOpen = finished.count(false) - 1;
            history.append(k);
            if (trailingRun(history) > mostInRow) {
                QVERIFY2(othersOpen == 0,
                         qPrintable(QString("seed %1 trial %2: track %3 played %4 in a row "
                                            "(limit %5) with %6 other tracks open")
                                        .arg(seed)
                                        .arg(trial + 1)
                                        .arg(k)
                                        .arg(trailingRun(history))
                                        .arg(mostInRow)
                                        .arg(othersOpen)));
                ++loneRuns;
            }
            Data &d = t[k].data;
            const double value = d.mainParameter == 1 ? d.md[1] : d.fd[1];
            const int position = 2 + int(u(answers) < 0.5);
            const bool correct = u(answers) < t[k].listener.pCorrect(value);
            const int response = correct ? position : 5 - position;
            d.records.append(
                scoreAnswer(d.mainParameter, d.md[1], d.fd[1], position, response, 500));
            ++d.nTrials;
            advanceTrack(d);
            if (trackFinished(d, d.track))
                finished[k] = true;
            else
                QVERIFY(moveDeviant(d, d.track));
        }
        int trials = 0;
        for (int i = 0; i < tracks; ++i) {
            const Data &d = t[i].data;
            QVERIFY2(d.reversalCount == d.nReversals,
                     qPrintable(QString("seed %1 track %2: %3 of %4 reversals")
                                    .arg(seed)
                                    .arg(i)
                                    .arg(d.reversalCount)
                                    .arg(d.nReversals)));
            QCOMPARE(history.count(i), d.records.size());
            trials += d.records.size();
        }
        QCOMPARE(history.size(), trials);
    }
    // The last open track goes on alone, past the limit: the fixture does
    // reach that case.
    QVERIFY(loneRuns > 0);
}

QTEST_GUILESS_MAIN(TestInterleave)
#include "tst_interleave.moc"
