/*
 * Plays a whole interleaved block in memory, keeps each journal line in the order it was written,
 * and then rebuilds the block from what a cut at each place would have left. A header line carries
 * the block and the track's place in it, and the trial lines carry the numbers from which
 * interleavedHistory() puts the tracks back in step. The other tests cover that place by itself
 * and the inputs that must be refused. Tracks are indexed from 0, while places and trial numbers
 * count from 1.
 */
#include "blockjournal.h"
#include "interleave.h"
#include "journal.h"
#include "staircase.h"
#include "trackrule.h"

#include <QtTest>

#include <random>

// An interleaved block's journals: one file per track, each trial line with
// its block-wide number. A crash can cut the block anywhere; whatever is left
// must rebuild to the very tracks and history the block had at that line.
class TestBlockJournal : public QObject
{
    Q_OBJECT
private slots:
    void placeRoundTrip();
    void placeRefused_data();
    void placeRefused();
    void cutAtEveryLine();
    void historyRefused_data();
    void historyRefused();
};

namespace {
// Three tracks with different start depths, so that mixed-up tracks show, and four reversals each
// to keep the block short. reversalValues gets one zero for each reversal here, because these
// settings are played directly and do not pass through conditionRunData().
Block threeConditions()
{
    Block b;
    b.name = "journal block";
    b.order = BlockOrder::Interleaved;
    b.mostInRow = 2;
    for (const auto &[name, start] :
         {std::pair<QString, double>{"A", 0.5}, {"B", 0.4}, {"C", 0.6}}) {
        BlockCondition c;
        c.name = name;
        c.settings.mainParameter = 1;
        c.settings.md[1] = start;
        c.settings.nReversals = 4;
        c.settings.nReversalsToCalc = 2;
        c.settings.reversalValues = QVector<double>(4, 0.0);
        b.conditions.append(c);
    }
    return b;
}

BlockPlace placeOf(const Block &block, int index)
{
    BlockPlace p;
    p.block = block;
    // The plan and the stored seed must come from the same number. An interleaved plan lists the
    // conditions in turn, so with one repetition each, index 2 is condition B.
    p.plan = planRuns(block, 7);
    p.id = "20261219-100000-0000abcd";
    p.seed = 7;
    p.index = index;
    return p;
}

// Keeps the one order in which lines were written across the separate files. Cutting this list
// after n entries gives the state of all three files at that moment.
struct Line
{
    int track;
    QByteArray bytes;
};
} // namespace

void TestBlockJournal::placeRoundTrip()
{
    const BlockPlace p = placeOf(threeConditions(), 2);
    BlockPlace read;
    QCOMPARE(readJournalBlock(journalBlockObject(p, "0.6.2"), read), QString());
    QCOMPARE(read.block.name, p.block.name);
    QCOMPARE(read.block.conditions.size(), 3);
    QCOMPARE(read.block.conditions[2].settings.md[1], 0.6);
    QCOMPARE(read.plan, p.plan);
    QCOMPARE(read.id, p.id);
    QCOMPARE(read.seed, p.seed);
    QCOMPARE(read.index, 2);
    QCOMPARE(blockPlaceText(journalBlockObject(p, "0.6.2")),
             QString("Block \"journal block\": track 2 of 3 (B)."));
}

void TestBlockJournal::placeRefused_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("problem");
    // The plan has three entries, so 4 is the first index past its end. The null in the next row
    // is a mark for the test, which takes the key out.
    QTest::newRow("index beyond the plan") << "index" << QJsonValue(4) << "index is out of range";
    QTest::newRow("no seed") << "seed" << QJsonValue() << "seed is missing";
    QTest::newRow("a name not in the block")
        << "sequence" << QJsonValue(QJsonArray{"A", "B", "D"}) << "D";
    QTest::newRow("no id") << "id" << QJsonValue("") << "id is missing";
}

void TestBlockJournal::placeRefused()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, problem);
    const BlockPlace p = placeOf(threeConditions(), 1);
    QJsonObject o = journalBlockObject(p, "0.6.2");
    if (value.isUndefined() || value.isNull())
        o.remove(key);
    else
        o[key] = value;
    // The target holds index 3 while the object was made with index 1, so the last check would
    // notice a refused object that had been partly copied.
    BlockPlace read = placeOf(threeConditions(), 3);
    const QString got = readJournalBlock(o, read);
    QVERIFY2(got.contains(problem), qPrintable(got));
    QCOMPARE(read.index, 3); // unchanged
}

// A block of three tracks played to its end by a listener who is right when
// the depth is above 30 % (and guesses otherwise); after each of its lines,
// and in the middle of each, the journals left rebuild the block as it stood.
void TestBlockJournal::cutAtEveryLine()
{
    const Block block = threeConditions();
    const BlockPlace place = placeOf(block, 1);
    // The fixed seed makes the listener answer alike in each test run. Taking the remainder
    // directly avoids the library's distributions, whose results may differ between platforms.
    std::mt19937 guesses(3);
    QVector<Data> tracks;
    QVector<QByteArray> headers;
    for (int k = 0; k < 3; ++k) {
        tracks << block.conditions[k].settings;
        BlockPlace p = place;
        p.index = k + 1;
        JournalStart start;
        start.seed = 11;
        start.started = QDateTime(QDate(2026, 12, 19), QTime(10, 0));
        start.block = journalBlockObject(p, "0.6.2");
        headers << journalHeaderLine(tracks[k], start) + '\n';
    }
    QVector<Line> lines;
    QVector<int> history;
    QVector<QVector<Data>> states(3); // each track after each of its trials
    for (;;) {
        QVector<bool> finished;
        for (const Data &d : tracks)
            finished << runFinished(d);
        // The draw is asked for by seed, stream and number of trials so far. With the history
        // rebuilt after a crash, the same draw can therefore be asked for again. A negative result
        // means that no track is left to play.
        const int k = pickTrack(finished, history, block.mostInRow,
                                blockDraw(place.seed, BlockStream::Track, history.size()));
        if (k < 0)
            break;
        // Ends the test with a failure if the tracks do not finish, where the loop would otherwise
        // go on.
        QVERIFY(history.size() < 500);
        Data &d = tracks[k];
        // The position is 2 or 3, so 5 - position is the other one and serves as the wrong answer.
        const int position = 2 + int(guesses() % 2);
        const bool heard = d.md[1] > 0.3 || guesses() % 2;
        d.records.append(
            scoreAnswer(1, d.md[1], d.fd[1], position, heard ? position : 5 - position, 400));
        ++d.nTrials;
        advanceTrack(d);
        if (!runFinished(d))
            moveDeviant(d, d.track);
        // Added before the line is written, so that history.size() is already this trial's number,
        // beginning with 1. The state is saved last, after moveDeviant(), and so holds the depth
        // for the track's next trial.
        history << k;
        lines.append({k, journalTrialLine(d, history.size()) + '\n'});
        states[k] << d;
    }
    QVERIFY(history.size() > 20);

    // Cut 0 leaves the headers alone and the last cut leaves the complete files. There is no half
    // line after the last cut, as no further line follows it.
    for (int cut = 0; cut <= lines.size(); ++cut) {
        for (const bool halfLine : {false, true}) {
            if (halfLine && cut == lines.size())
                continue;
            QVector<QByteArray> files = headers;
            for (int i = 0; i < cut; ++i)
                files[lines[i].track] += lines[i].bytes;
            // Half a line has no line break at its end. The parser must drop it and still report
            // success, since the count expected below covers whole lines only.
            if (halfLine)
                files[lines[cut].track] += lines[cut].bytes.left(lines[cut].bytes.size() / 2);
            QVector<QVector<int>> numbers;
            for (int k = 0; k < 3; ++k) {
                const ParsedJournal j = parseJournal(files[k]);
                QVERIFY(j.ok());
                // Counts this track's lines before the cut. If the history begins 0, 1, 0 and the
                // cut is 2, tracks 0 and 1 keep one line each and track 2 none.
                const int kept = history.mid(0, cut).count(k);
                QCOMPARE(j.records.size(), kept);
                Data rebuilt;
                applyJournal(j, rebuilt);
                // Without a kept trial the reference is merely filled with something: tracks[k]
                // has been played to its end by now. That case is therefore compared with the
                // condition's start depth.
                const Data &expected = kept ? states[k][kept - 1] : tracks[k];
                if (kept) {
                    QCOMPARE(rebuilt.md[1], expected.md[1]);
                    QCOMPARE(rebuilt.reversalCount, expected.reversalCount);
                    QCOMPARE(rebuilt.stepDirection, expected.stepDirection);
                    QCOMPARE(rebuilt.reversalValues, expected.reversalValues);
                } else {
                    QCOMPARE(rebuilt.md[1], block.conditions[k].settings.md[1]);
                }
                BlockPlace read;
                QCOMPARE(readJournalBlock(j.start.block, read), QString());
                QCOMPARE(read.index, k + 1);
                numbers << j.blockTrials;
            }
            QString problem;
            // Merges the numbers of the three files: {1, 3}, {2} and {4} would give the history 0,
            // 1, 0, 2.
            const QVector<int> rebuiltHistory = interleavedHistory(numbers, &problem);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(rebuiltHistory, history.mid(0, cut));
        }
    }
}

void TestBlockJournal::historyRefused_data()
{
    // Together the lists must hold 1 to n once each, ascending within a track. The rows break this
    // in turn: 3 is missing, 2 appears twice, 2 comes before 1, and a 0 stands where a number
    // belongs.
    QTest::addColumn<QVector<QVector<int>>>("numbers");
    QTest::newRow("a gap") << QVector<QVector<int>>{{1, 2}, {4}};
    QTest::newRow("a trial in two tracks") << QVector<QVector<int>>{{1, 2}, {2, 3}};
    QTest::newRow("out of order in a track") << QVector<QVector<int>>{{2, 1}, {3}};
    QTest::newRow("a line without its number") << QVector<QVector<int>>{{1, 0}, {2}};
}

void TestBlockJournal::historyRefused()
{
    QFETCH(QVector<QVector<int>>, numbers);
    QString problem;
    // An empty history is also the right answer for a block without trials, so the problem text is
    // what tells a refusal from a fresh start.
    QVERIFY(interleavedHistory(numbers, &problem).isEmpty());
    QVERIFY(problem.contains("does not fit"));
}

QTEST_MAIN(TestBlockJournal)
#include "tst_blockjournal.moc"
