/*
 * Checks the weighted up-down rule: its step ratio, limits, trial limit, reversal summary and the
 * drawing of the deviant's position. The central test runs two copies of a run on the same
 * answers, one moved by staircaseStep() and one by moveDeviant() with a default TrackRule, and
 * demands identical values at each step. Other tests play answer strings through walk() on a Data
 * from freshRun(). In each case the answer is recorded and the track advanced before the deviant
 * moves, since the step depends on the updated reversal count.
 */
#include "deviantposition.h"
#include "staircase.h"
#include "toolkit.h"
#include "trackrule.h"

#include <QtTest>

#include <cmath>
#include <random>

// The weighted up-down rule, its trial limit and the count of capped
// reversals, as plain functions; at its defaults it is the one-down, two-up
// staircase to the last bit.
class TestTrackRule : public QObject
{
    Q_OBJECT
private slots:
    void stepRatio_data();
    void stepRatio();
    void ruleChecks_data();
    void ruleChecks();
    void defaultsAreTheStaircase();
    void chosenSteps_data();
    void chosenSteps();
    void trialLimit_data();
    void trialLimit();
    void cappedReversals_data();
    void cappedReversals();
    void cappedReversalOfATrack();
    void targetFloorByLayout_data();
    void targetFloorByLayout();
    void deviantDraw_data();
    void deviantDraw();
    void defaultDrawAsBefore();
};

namespace {
// The one-down, two-up staircase's own step: stepDirection times the entry of
// Data's stepSizes table in whole dB, with the caps. The reference the rule at
// its defaults must reproduce.
void staircaseStep(Data &d)
{
    // Valid only after advanceTrack has set the direction and reversal count for the latest
    // answer. For a first wrong answer this is 2 * 2 = 4 dB up.
    const int stepDb = d.stepDirection * stepSizeDb(d.stepSizes, d.reversalCount);
    if (d.mainParameter == 1) {
        d.md[1] = nextValue(d.md[1], stepDb, kMdCap);
    } else {
        d.fd[1] = nextValue(d.fd[1], stepDb, kFdCap);
        // The deviant's frequency is derived from fd[1] and would be stale if only fd[1] moved.
        d.cf[1] = (1 - d.fd[1]) * d.cf[0];
    }
}

// Plays answers ('c' correct, 'i' incorrect) through the track with rule, the
// way a run does. The deviant's value after each answer that did not end the
// run; finishedAt is the answer (1-based) that ended it, 0 if none did.
struct Walk
{
    QVector<double> values;
    // Equals nTrials at the end, so it is the answer's number only for a Data that starts at zero
    // trials.
    int finishedAt = 0;
};

Walk walk(Data &d, const TrackRule &rule, const QString &answers)
{
    Walk w;
    for (QChar a : answers) {
        d.records.append(scoreAnswer(d.mainParameter, d.md[1], d.fd[1], 2, a == 'c' ? 2 : 3, 0));
        ++d.nTrials;
        // The return value is dropped on purpose: it reports only the reversals, while
        // trackFinished also applies the rule's trial limit.
        advanceTrack(d);
        if (trackFinished(d, rule)) {
            w.finishedAt = d.nTrials;
            break;
        }
        // Reached only while the run goes on, so the deviant keeps the value of the last answer
        // once the run has ended.
        moveDeviant(d, rule);
        w.values.append(d.mainParameter == 1 ? d.md[1] : d.fd[1]);
    }
    return w;
}

// A run at its start values with one zeroed slot per reversal. A test that changes nReversals
// afterwards does not resize the slots.
Data freshRun(int mainParameter)
{
    Data d;
    d.mainParameter = mainParameter;
    d.reversalValues = QVector<double>(d.nReversals, 0.0);
    resetDeviantStart(mainParameter, d.md, d.fd, d.cf);
    return d;
}
} // namespace

// The ratio of up to down step is p / (1 - p), for example 0.75 / 0.25 = 3.
void TestTrackRule::stepRatio_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("probability");
    // 66.7 stands for exactly two thirds. Taken literally, 66.7 / 33.3 is 2.003, and the default
    // rule would no longer match the staircase.
    QTest::newRow("66.7: 1 down, 2 up") << 66.7 << 2.0 << 2.0 / 3.0;
    QTest::newRow("70.7") << 70.7 << 70.7 / 29.3 << 0.707;
    QTest::newRow("75: 1 down, 3 up") << 75.0 << 3.0 << 0.75;
    QTest::newRow("79.4") << 79.4 << 3.854369 << 0.794;
    QTest::newRow("51") << 51.0 << 51.0 / 49.0 << 0.51;
    QTest::newRow("95") << 95.0 << 19.0 << 0.95;
}

void TestTrackRule::stepRatio()
{
    QFETCH(double, target);
    QFETCH(double, ratio);
    QFETCH(double, probability);
    const double r = stepUpRatio(target);
    // The tolerance is relative because the ratios run from about 1.04 to 19.
    QVERIFY2(std::abs(r - ratio) <= 1e-6 * ratio, qPrintable(QString::number(r, 'g', 17)));
    QCOMPARE(targetProbability(target), probability);
    // The track balances where p * down = (1 - p) * up.
    const double p = targetProbability(target);
    // At 75 %, 0.75 * 1 equals 0.25 * 3: the expected step is zero there, so the track settles
    // around that level.
    QVERIFY(std::abs(p * 1.0 - (1 - p) * r) < 1e-6);
    TrackRule rule;
    rule.targetPercent = target;
    // The last argument is the reversal count. Below 2 the coarse 2 dB step applies, from 2 on the
    // fine 1 dB step; a wrong answer multiplies either by r.
    QCOMPARE(trackStepDb(rule, true, 0), -2.0);
    QCOMPARE(trackStepDb(rule, false, 0), 2.0 * r);
    QCOMPARE(trackStepDb(rule, true, 2), -1.0);
    QCOMPARE(trackStepDb(rule, false, 5), r);
}

void TestTrackRule::ruleChecks_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("down");
    QTest::addColumn<double>("fine");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("valid");
    QTest::newRow("defaults") << 66.7 << 2.0 << 1.0 << 0 << true;
    // This row and the next show that the limits themselves are allowed: 51 to 95 %, steps of 0.1
    // to 10 dB and up to 1000 trials. A trial limit of 0 means none.
    QTest::newRow("lowest values") << 51.0 << 0.1 << 0.1 << 0 << true;
    QTest::newRow("highest values") << 95.0 << 10.0 << 10.0 << 1000 << true;
    QTest::newRow("target 50.9") << 50.9 << 2.0 << 1.0 << 0 << false;
    QTest::newRow("target 95.1") << 95.1 << 2.0 << 1.0 << 0 << false;
    // NaN compares false with everything, so a check written only as "below 51 or above 95" would
    // let it through.
    QTest::newRow("target NaN") << qQNaN() << 2.0 << 1.0 << 0 << false;
    QTest::newRow("step 0.05") << 66.7 << 0.05 << 1.0 << 0 << false;
    QTest::newRow("fine step 10.5") << 66.7 << 2.0 << 10.5 << 0 << false;
    QTest::newRow("limit -1") << 66.7 << 2.0 << 1.0 << -1 << false;
    QTest::newRow("limit 1001") << 66.7 << 2.0 << 1.0 << 1001 << false;
}

void TestTrackRule::ruleChecks()
{
    QFETCH(double, target);
    QFETCH(double, down);
    QFETCH(double, fine);
    QFETCH(int, limit);
    QFETCH(bool, valid);
    // The values are matched to the members by position: target, step down, fine step, trial
    // limit. Reordering those members would change the meaning here without a compile error
    // wherever the types still fit.
    const TrackRule rule{target, down, fine, limit};
    // An empty text means the rule is valid; the wording is compared in targetFloorByLayout.
    QCOMPARE(trackRuleProblem(rule).isEmpty(), valid);
}

// Targets above chance + 1 % up to 95: 51 with two answers (today's
// message), 34.4 with three.
void TestTrackRule::targetFloorByLayout_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<double>("target");
    QTest::addColumn<QString>("problem");
    const QString two = "The target must lie between 51 and 95 % correct.";
    const QString three = "The target must lie between 34.4 and 95 % correct.";
    QTest::newRow("4: 51") << 0 << 51.0 << QString();
    QTest::newRow("4: 50.9") << 0 << 50.9 << two;
    // Three intervals but two possible positions, so chance is 1/2 and the floor stays at 51. The
    // floor follows the possible answers, not the number of intervals.
    QTest::newRow("3 in 2 or 3: 50.9") << 1 << 50.9 << two;
    // With three answers chance is 33.3 %, and one percent more is 34.33, so 34.4 passes and 34.3
    // does not.
    QTest::newRow("3 any: 34.4") << 2 << 34.4 << QString();
    QTest::newRow("3 any: 34.3") << 2 << 34.3 << three;
    QTest::newRow("3 any: 66.7") << 2 << 66.7 << QString();
    QTest::newRow("3 any: 95.1") << 2 << 95.1 << three;
    QTest::newRow("2: 50.9") << 3 << 50.9 << two;
}

void TestTrackRule::targetFloorByLayout()
{
    QFETCH(int, layout);
    QFETCH(double, target);
    QFETCH(QString, problem);
    TrackRule rule;
    rule.targetPercent = target;
    // The layout is picked by its index in intervalLayouts(), so the rows depend on that list's
    // order.
    QCOMPARE(trackRuleProblem(rule, intervalLayouts()[layout]), problem);
}

// Over 6000 draws every answerable position comes within 5 % of its share,
// and no other; the sequence marks the drawn position alone.
void TestTrackRule::deviantDraw_data()
{
    QTest::addColumn<int>("layout");
    const QStringList names = intervalLayoutNames();
    for (int i = 0; i < names.size(); ++i)
        QTest::newRow(qPrintable(names[i])) << i;
}

void TestTrackRule::deviantDraw()
{
    QFETCH(int, layout);
    const IntervalLayout l = intervalLayouts()[layout];
    // A set seed makes the counts the same on each run, so the 5 % check cannot fail by chance
    // from one run to the next.
    seedRandom(7);
    constexpr int kDraws = 6000;
    // Positions count from 1, so one extra element lets a position be its own index; element 0
    // stays unused.
    QVector<int> counts(l.count + 1, 0);
    for (int i = 0; i < kDraws; ++i) {
        const int p = drawDeviantPosition(l, randomInteger);
        QVERIFY2(l.positions.contains(p), qPrintable(QString("drew %1").arg(p)));
        ++counts[p];
        const QVector<bool> sequence = deviantSequence(l.count, p);
        QCOMPARE(sequence.size(), l.count);
        QCOMPARE(sequence.count(true), 1);
        QVERIFY(sequence[p - 1]);
    }
    const double expected = double(kDraws) / l.positions.size();
    // With two positions 3000 draws each are expected, give or take 150; with three, 2000 give or
    // take 100.
    for (int p : l.positions)
        QVERIFY2(std::abs(counts[p] - expected) < 0.05 * expected,
                 qPrintable(QString("position %1: %2 of %3 draws, %4 expected")
                                .arg(p)
                                .arg(counts[p])
                                .arg(kDraws)
                                .arg(expected)));
}

// The default layout takes the same value of the random source as the
// program's draw of 2 or 3 did, so seeded runs play the same trials.
void TestTrackRule::defaultDrawAsBefore()
{
    seedRandom(12345);
    QVector<int> before;
    for (int i = 0; i < 200; ++i)
        before.append(randomInteger(2, 3));
    // The same seed again, so both loops read the same random sequence. If a draw took more than
    // one value from it, or used another range, the results would drift apart.
    seedRandom(12345);
    for (int i = 0; i < 200; ++i)
        QCOMPARE(drawDeviantPosition(IntervalLayout(), randomInteger), before[i]);
    QCOMPARE(deviantSequence(4, 3), (QVector<bool>{false, false, true, false}));
    // A position outside the sequence marks nothing, rather than writing past the end.
    QCOMPARE(deviantSequence(4, 5), QVector<bool>(4, false));
}

void TestTrackRule::defaultsAreTheStaircase()
{
    // Random answer sequences of both main parameters, from the start values
    // and from values near the caps, with listeners of every skill: the rule
    // at its defaults gives the same bits as the staircase at every step, ends
    // on the same answer and averages the same threshold.
    std::mt19937 rng(20261219);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const TrackRule defaults;
    // Counts the steps that end on a cap, to prove at the end that the comparison covered them.
    int capsHit = 0;
    for (int sequence = 0; sequence < 3000; ++sequence) {
        // The parameter alternates with sequence % 2 and the start near the caps comes with
        // sequence % 3, so both parameters get both kinds of start.
        const int mainParameter = sequence % 2;
        Data a = freshRun(mainParameter);
        if (sequence % 3 == 1) {
            a.md[1] = 0.9;
            a.fd[1] = 0.7;
            // Set by hand because cf[1] otherwise follows fd[1] only when the deviant moves.
            a.cf[1] = (1 - a.fd[1]) * a.cf[0];
        }
        a.nReversals = 1 + sequence % 15;
        a.nReversalsToCalc = 1 + sequence % 9;
        // Copied after the setup, so both runs begin in the same state.
        Data b = a;
        // One skill per sequence. Near 0 or 1 the answers hardly alternate, and such a run may use
        // up its 400 trials without enough reversals.
        const double pCorrect = uniform(rng);
        for (int trial = 0; trial < 400; ++trial) {
            // Drawn once and given to both runs; a draw for each would let them part for reasons
            // unrelated to the rule.
            const int response = uniform(rng) < pCorrect ? 2 : 3;
            for (Data *d : {&a, &b}) {
                d->records.append(scoreAnswer(mainParameter, d->md[1], d->fd[1], 2, response, 0));
                ++d->nTrials;
            }
            const bool doneA = advanceTrack(a);
            advanceTrack(b);
            // Checked before either run moves, so a difference in ending shows on the answer where
            // it arises.
            QCOMPARE(trackFinished(b, defaults), doneA);
            if (doneA)
                break;
            staircaseStep(a);
            moveDeviant(b, defaults);
            // Plain == is intended: QCOMPARE on doubles allows a small relative difference, which
            // would hide a change in the last bits.
            QVERIFY2(a.md[1] == b.md[1] && a.fd[1] == b.fd[1] && a.cf[1] == b.cf[1],
                     qPrintable(QString("sequence %1 trial %2: %3 vs %4")
                                    .arg(sequence)
                                    .arg(trial)
                                    .arg(a.md[1] + a.fd[1], 0, 'g', 17)
                                    .arg(b.md[1] + b.fd[1], 0, 'g', 17)));
            capsHit += (a.md[1] == kMdCap || a.fd[1] == kFdCap) ? 1 : 0;
        }
        QCOMPARE(b.reversalValues, a.reversalValues);
        // Only complete runs are compared. thresholdEstimate places its window by nReversals and
        // summarizeReversals by the reversals reached, and these agree once the run is complete.
        if (a.reversalCount >= a.nReversals) {
            const ReversalSummary s = summarizeReversals(b.reversalValues, b.reversalCount,
                                                         b.nReversalsToCalc, mainParameter);
            QCOMPARE(s.mean, thresholdEstimate(a.reversalValues, a.nReversals, a.nReversalsToCalc));
        }
    }
    // Without this the test could pass although no sequence had exercised the capped branch.
    QVERIFY2(capsHit > 100, "the sequences should reach the caps");
}

void TestTrackRule::chosenSteps_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("down");
    QTest::addColumn<double>("fine");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QVector<double>>("stepsDb");
    // Frequency difference from 5 %, far below its cap; in "ccic" the first
    // reversal is on the third answer, the second on the fourth, so the fine
    // step starts with the fourth.
    QTest::newRow("75 %, 2 and 1 dB")
        << 75.0 << 2.0 << 1.0 << "ccic" << QVector<double>{-2, -2, 6, -1};
    // The wrong answer is the first reversal and still uses the coarse step, 3 * 3.854 = 11.56 dB
    // up. The next answer is the second reversal, so the 0.5 dB step begins there.
    QTest::newRow("79.4 %, 3 and 0.5 dB")
        << 79.4 << 3.0 << 0.5 << "cicc" << QVector<double>{-3, 3 * 3.854369, -0.5, -0.5};
    // Starting with a wrong answer puts the second reversal on the third one, which moves up by
    // 0.1 * 51 / 49 = 0.104 dB.
    QTest::newRow("51 %, 10 and 0.1 dB")
        << 51.0 << 10.0 << 0.1 << "icii"
        << QVector<double>{10 * 51.0 / 49, -10, 0.1 * 51 / 49, 0.1 * 51 / 49};
}

void TestTrackRule::chosenSteps()
{
    QFETCH(double, target);
    QFETCH(double, down);
    QFETCH(double, fine);
    QFETCH(QString, answers);
    QFETCH(QVector<double>, stepsDb);
    Data d = freshRun(0);
    const TrackRule rule{target, down, fine, 0};
    const Walk w = walk(d, rule, answers);
    QCOMPARE(w.values.size(), stepsDb.size());
    // The start value that freshRun(0) gives fd[1]; the first step is measured from it.
    double previous = 0.05;
    for (int i = 0; i < stepsDb.size(); ++i) {
        // Turns the ratio of neighbouring values back into dB, so each step is checked by itself
        // and an early error does not spread to later answers.
        const double db = 20 * std::log10(w.values[i] / previous);
        QVERIFY2(std::abs(db - stepsDb[i]) < 1e-5,
                 qPrintable(
                     QString("answer %1: %2 dB, expected %3").arg(i + 1).arg(db).arg(stepsDb[i])));
        previous = w.values[i];
    }
}

void TestTrackRule::trialLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("nReversals");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<int>("finishedAt");
    QTest::addColumn<bool>("byLimit");
    // A limit of 0 never ends the run, and 300 correct answers contain no reversal.
    QTest::newRow("no limit") << 0 << 14 << QString(300, 'c') << 0 << false;
    QTest::newRow("limit 30 of 40 correct") << 30 << 14 << QString(40, 'c') << 30 << true;
    QTest::newRow("limit 1") << 1 << 14 << "ci" << 1 << true;
    // The reversals fall on answers 3 and 4, so the run ends at 4 and the limit is not the reason.
    QTest::newRow("reversals before the limit") << 30 << 2 << "ccicc" << 4 << false;
    // Answer 4 is both the second reversal and the last trial allowed. The run then counts as
    // completed, not as stopped by the limit.
    QTest::newRow("both on one answer: reversals") << 4 << 2 << "ccic" << 4 << false;
    QTest::newRow("limit 1000 not reached") << 1000 << 1000 << QString(999, 'c') << 0 << false;
    QTest::newRow("limit 1000 reached") << 1000 << 1000 << QString(1001, 'c') << 1000 << true;
}

void TestTrackRule::trialLimit()
{
    QFETCH(int, limit);
    QFETCH(int, nReversals);
    QFETCH(QString, answers);
    QFETCH(int, finishedAt);
    QFETCH(bool, byLimit);
    Data d = freshRun(1);
    d.nReversals = nReversals;
    TrackRule rule;
    rule.trialLimit = limit;
    const Walk w = walk(d, rule, answers);
    QCOMPARE(w.finishedAt, finishedAt);
    // Asked after the run, from the counts left in d, so it has to tell the two endings apart
    // without having seen them.
    QCOMPARE(stoppedByTrialLimit(d, rule), byLimit);
}

void TestTrackRule::cappedReversals_data()
{
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("reversalCount");
    QTest::addColumn<int>("nToCalc");
    QTest::addColumn<int>("used");
    QTest::addColumn<int>("capped");
    QTest::addColumn<double>("mean");
    const QVector<double> depth{1.0, 0.5, 1.0, 0.3};
    // The last two are 1.0 and 0.3: mean 0.65, one of them at the cap. Capped reversals are
    // counted only among those averaged, so the 1.0 at the front is not included.
    QTest::newRow("depth, last 2") << 1 << depth << 4 << 2 << 2 << 1 << 0.65;
    QTest::newRow("depth, all 4") << 1 << depth << 4 << 4 << 4 << 2 << 0.7;
    QTest::newRow("depth, last 1") << 1 << depth << 4 << 1 << 1 << 0 << 0.3;
    // Only 3 reversals were reached, so all 3 are used instead of the 8 asked for. The zeros are
    // empty slots and must not pull the mean of 2.5 / 3 down.
    QTest::newRow("stopped after 3 of 14, 8 to use")
        << 1 << QVector<double>{1.0, 0.5, 1.0, 0, 0, 0} << 3 << 8 << 3 << 2 << 2.5 / 3;
    // With no reversals the mean is 0.0, not a division by zero.
    QTest::newRow("no reversal") << 1 << QVector<double>(14, 0.0) << 0 << 8 << 0 << 0 << 0.0;
    QTest::newRow("frequency at 0.9999")
        << 0 << QVector<double>{0.9999, 0.5, 0.9999} << 3 << 3 << 3 << 2 << (1.9998 + 0.5) / 3;
    // The cap depends on the main parameter: 0.9999 is the limit for a frequency difference, while
    // a depth may go up to 1.0.
    QTest::newRow("0.9999 is no cap of a depth")
        << 1 << QVector<double>{0.9999, 0.5} << 2 << 2 << 2 << 0 << 0.74995;
}

void TestTrackRule::cappedReversals()
{
    QFETCH(int, mainParameter);
    QFETCH(QVector<double>, values);
    QFETCH(int, reversalCount);
    QFETCH(int, nToCalc);
    QFETCH(int, used);
    QFETCH(int, capped);
    QFETCH(double, mean);
    const ReversalSummary s = summarizeReversals(values, reversalCount, nToCalc, mainParameter);
    QCOMPARE(s.used, used);
    QCOMPARE(s.capped, capped);
    QVERIFY2(std::abs(s.mean - mean) < 1e-12, qPrintable(QString::number(s.mean, 'g', 17)));
}

void TestTrackRule::cappedReversalOfATrack()
{
    // From 90 % depth a wrong answer asks for 143 %, played at 100 %; the
    // correct answer there is a reversal at the cap, the wrong one after it a
    // reversal below it.
    Data d = freshRun(1);
    d.md[1] = 0.9;
    d.nReversals = 2;
    d.nReversalsToCalc = 2;
    // The second answer stores 1.0 and goes down 2 dB to 0.794. The third stores 0.794 as the
    // second reversal and ends the run.
    const Walk w = walk(d, TrackRule(), "ici");
    QCOMPARE(w.finishedAt, 3);
    // The stored value has to equal the cap itself, as the summary counts capped reversals by
    // their value.
    QCOMPARE(d.reversalValues[0], kMdCap);
    QVERIFY(d.reversalValues[1] < kMdCap);
    const ReversalSummary s =
        summarizeReversals(d.reversalValues, d.reversalCount, d.nReversalsToCalc, 1);
    QCOMPARE(s.used, 2);
    QCOMPARE(s.capped, 1);
}

// This program needs its own main and .moc include, as it is built around a separate Q_OBJECT
// class; no GUI is started.
QTEST_GUILESS_MAIN(TestTrackRule)
#include "tst_trackrule.moc"
