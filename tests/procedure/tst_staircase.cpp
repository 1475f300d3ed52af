/*
 * Checks the staircase functions against worked results, from a single step in dB up to whole runs
 * and the texts shown to the user. Table-driven tests take their rows from the matching _data
 * slot. Whole tracks go through walk(), which scores an answer, advances the track and then moves
 * the deviant, so a test can compare both the values played and the reversals stored in the same
 * Data. That order matters, because the step depends on the reversal count the answer has just
 * changed.
 */
#include "runprogress.h"
#include "staircase.h"
#include "trackrule.h"

#include <QtTest>

#include <cmath>

// The staircase rule, reversal counting, threshold and reaction-time means as
// plain functions, without a window.
class TestStaircase : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs these two by name: progressTexts runs once for each row that
    // progressTexts_data adds. Rename both together, or QFETCH finds no columns.
    void progressTexts_data();
    void progressTexts();
    // Has no _data partner, so it runs once with its inputs written in the body.
    void reversalsAveragedAndMarked();
    void dbFactors_data();
    void dbFactors();
    void stepSizes_data();
    void stepSizes();
    void capsAndSteps_data();
    void capsAndSteps();
    void scoring_data();
    void scoring();
    void reversalDecision_data();
    void reversalDecision();
    void tracks_data();
    void tracks();
    void longRunsStayInBounds_data();
    void longRunsStayInBounds();
    void thresholds_data();
    void thresholds();
    void reactionTimes_data();
    void reactionTimes();
};

namespace {
// Plays a string of answers ('c' correct, 'i' incorrect) through the track the
// way the window does. Returns the deviant's value after each answer and
// whether the run finished on the last one.
struct Walk
{
    // Holds one value for each answer after which the track moved. The answer that finishes a run
    // adds none, so the list is then one shorter than the records.
    QVector<double> values;
    // Stays false if the answers run out before the track has its reversals.
    bool finished = false;
};

// Works on the caller's Data, so the records, reversalValues and reversalCount can be checked
// afterwards. Nothing is reset here: the start value and main parameter must be set before the
// call.
Walk walk(Data &d, const QString &answers)
{
    Walk w;
    for (QChar a : answers) {
        // With the deviant fixed at position 2, response 2 is correct and response 3 is wrong.
        d.stimPosition = 2;
        const int response = a == 'c' ? 2 : 3;
        // Scored before the deviant moves, so the record keeps the value this answer was given to,
        // not the next one. A reversal stores that same value.
        d.records.append(
            scoreAnswer(d.mainParameter, d.md[1], d.fd[1], d.stimPosition, response, 500.0));
        ++d.nTrials;
        // Needs the new record in place, and must run before moveDeviant, which picks its step
        // from the updated reversal count. In "cicci" the third answer is the second reversal and
        // already moves by 1 dB.
        if (advanceTrack(d)) {
            w.finished = true;
            break;
        }
        moveDeviant(d, d.track);
        w.values.append(d.mainParameter == 1 ? d.md[1] : d.fd[1]);
    }
    return w;
}

// The tolerance scales with the expected value b: for b = 0.5 and relTol = 1e-5, a may be off by
// 5e-6. The 1e-12 floor keeps the tolerance above zero when b is 0.
bool near(double a, double b, double relTol)
{
    return std::abs(a - b) <= relTol * std::max(std::abs(b), 1e-12);
}
} // namespace

// A step in dB becomes the factor 10^(dB / 20), so -2 dB gives 10^-0.1 = 0.794 and +4 dB gives
// 10^0.2 = 1.585. The nonzero rows are the steps the default track takes: down by 2 or 1 dB, up by
// twice that.
void TestStaircase::dbFactors_data()
{
    QTest::addColumn<int>("stepDb");
    QTest::addColumn<double>("factor");
    QTest::newRow("-2 dB") << -2 << 0.7943282;
    QTest::newRow("+4 dB") << 4 << 1.5848932;
    QTest::newRow("-1 dB") << -1 << 0.8912509;
    QTest::newRow("+2 dB") << 2 << 1.2589254;
    QTest::newRow("0 dB") << 0 << 1.0;
}

void TestStaircase::dbFactors()
{
    QFETCH(int, stepDb);
    QFETCH(double, factor);
    const double got = dbFactor(stepDb);
    QVERIFY2(std::abs(got - factor) < 1e-7,
             qPrintable(QString("factor %1, expected %2 (tolerance 1e-7)")
                            .arg(got, 0, 'g', 10)
                            .arg(factor, 0, 'g', 10)));
}

void TestStaircase::stepSizes_data()
{
    QTest::addColumn<QVector<int>>("table");
    QTest::addColumn<int>("reversalCount");
    QTest::addColumn<int>("stepDb");
    // The default table gives 2 dB for counts 0 and 1, and 1 dB from the second reversal on.
    const QVector<int> t = Data().stepSizes;
    QTest::newRow("no reversal yet") << t << 0 << 2;
    QTest::newRow("after the first") << t << 1 << 2;
    QTest::newRow("after the second") << t << 2 << 1;
    QTest::newRow("last entry") << t << 14 << 1;
    // A count outside the table uses the nearest end: 15 and 99 read the last entry, -1 reads the
    // first. An empty table has no entry to fall back on and gives 0 dB, which leaves the value
    // unchanged.
    QTest::newRow("beyond the table") << t << 15 << 1;
    QTest::newRow("far beyond") << t << 99 << 1;
    QTest::newRow("negative count") << t << -1 << 2;
    QTest::newRow("empty table") << QVector<int>() << 3 << 0;
}

void TestStaircase::stepSizes()
{
    QFETCH(QVector<int>, table);
    QFETCH(int, reversalCount);
    QFETCH(int, stepDb);
    QCOMPARE(stepSizeDb(table, reversalCount), stepDb);
}

void TestStaircase::capsAndSteps_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("stepDb");
    QTest::addColumn<double>("cap");
    QTest::addColumn<double>("expected");
    // 0.9 times 1.585 would be 1.426, so the cap of 1.0 is returned instead.
    QTest::newRow("depth 0.9 up 4 dB capped") << 0.9 << 4 << kMdCap << 1.0;
    // 0.7 times 1.585 would be 1.109. The cap here is 0.9999 and not 1, so the deviant frequency
    // (1 - fd[1]) * cf[0] stays above zero.
    QTest::newRow("difference 0.7 up 4 dB capped") << 0.7 << 4 << kFdCap << 0.9999;
    QTest::newRow("depth 0.5 down 2 dB") << 0.5 << -2 << kMdCap << 0.39716412;
    QTest::newRow("difference 0.05 down 2 dB") << 0.05 << -2 << kFdCap << 0.039716412;
    // Only the upper end is limited. Steps multiply the value, so going down it shrinks by a
    // constant factor and stays positive.
    QTest::newRow("no lower limit") << 1e-6 << -2 << kMdCap << 7.9432823e-7;
    QTest::newRow("at the cap, down") << 1.0 << -1 << kMdCap << 0.89125094;
}

void TestStaircase::capsAndSteps()
{
    QFETCH(double, value);
    QFETCH(int, stepDb);
    QFETCH(double, cap);
    QFETCH(double, expected);
    const double got = nextValue(value, stepDb, cap);
    QVERIFY2(near(got, expected, 1e-7),
             qPrintable(QString("got %1, expected %2 (relative tolerance 1e-7)")
                            .arg(got, 0, 'g', 10)
                            .arg(expected, 0, 'g', 10)));
}

void TestStaircase::scoring_data()
{
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<int>("stimPosition");
    QTest::addColumn<int>("response");
    QTest::addColumn<double>("parameterValue");
    QTest::addColumn<bool>("correct");
    // md[1] = 0.5, fd[1] = 0.05 in every row.
    QTest::newRow("depth, deviant 2, answer 2") << 1 << 2 << 2 << 0.5 << true;
    QTest::newRow("depth, deviant 2, answer 3") << 1 << 2 << 3 << 0.5 << false;
    // An answer is correct when it equals the deviant's position, which is 2 or 3 in these rows.
    QTest::newRow("answer 1 is always wrong") << 1 << 2 << 1 << 0.5 << false;
    QTest::newRow("answer 4 is always wrong") << 1 << 3 << 4 << 0.5 << false;
    QTest::newRow("frequency keeps the fraction") << 0 << 3 << 3 << 0.05 << true;
    // A main parameter that is neither 0 nor 1 has no value to record, so 0.0 is stored, but the
    // answer is still judged.
    QTest::newRow("unknown parameter") << 2 << 3 << 3 << 0.0 << true;
}

void TestStaircase::scoring()
{
    QFETCH(int, mainParameter);
    QFETCH(int, stimPosition);
    QFETCH(int, response);
    QFETCH(double, parameterValue);
    QFETCH(bool, correct);
    const Record r = scoreAnswer(mainParameter, 0.5, 0.05, stimPosition, response, 734.0);
    QCOMPARE(r.parameterValue, parameterValue);
    QCOMPARE(r.stimPosition, stimPosition);
    QCOMPARE(r.response, response);
    QCOMPARE(r.correctness, correct);
    QCOMPARE(r.reactionTime, 734.0);
}

// The step direction follows from the last answer alone, while a reversal needs the last two
// answers to differ. A single answer has nothing to differ from and is therefore no reversal.
void TestStaircase::reversalDecision_data()
{
    QTest::addColumn<QString>("answers");
    QTest::addColumn<int>("stepDirection");
    QTest::addColumn<bool>("reversal");
    QTest::newRow("first answer correct") << "c" << -1 << false;
    QTest::newRow("first answer incorrect") << "i" << 2 << false;
    QTest::newRow("correct after correct") << "cc" << -1 << false;
    QTest::newRow("incorrect after correct") << "ci" << 2 << true;
    QTest::newRow("correct after incorrect") << "ic" << -1 << true;
    QTest::newRow("incorrect after incorrect") << "ii" << 2 << false;
    QTest::newRow("only the last two count") << "ciic" << -1 << true;
}

void TestStaircase::reversalDecision()
{
    QFETCH(QString, answers);
    QFETCH(int, stepDirection);
    QFETCH(bool, reversal);
    QVector<Record> records;
    for (QChar a : answers) {
        Record r;
        // Only correctness is set, as the decision needs nothing else from a record.
        r.correctness = a == 'c';
        records.append(r);
    }
    // The 2 and -1 are the directions for a wrong and a correct answer, in multiples of the step
    // size. With a 2 dB table entry they mean 4 dB up and 2 dB down.
    const StepDecision d = reversalStep(records, 2, -1);
    QCOMPARE(d.stepDirection, stepDirection);
    QCOMPARE(d.reversal, reversal);
}

void TestStaircase::tracks_data()
{
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QVector<double>>("reversalValues");
    // From 0.5 two correct answers go down 2 dB each, to 0.397 and 0.315. The wrong one is the
    // first reversal: it stores 0.315, the value it was given at, and goes up 4 dB, back to 0.5.
    QTest::newRow("depth c c i") << 1 << "cci" << QVector<double>{0.39716412, 0.31547867, 0.5}
                                 << QVector<double>{0.31547867};
    QTest::newRow("frequency c") << 0 << "c" << QVector<double>{0.039716412} << QVector<double>{};
    // Two reversals switch to 1 dB steps: down 1 dB, up 2 dB.
    QTest::newRow("depth c i c c i")
        << 1 << "cicci" << QVector<double>{0.39716412, 0.62946270, 0.56101, 0.5, 0.62946270}
        << QVector<double>{0.39716412, 0.62946270, 0.5};
    // The second step would reach 1.256 and is held at 1.0. All steps go the same way, so reaching
    // the cap does not count as a reversal.
    QTest::newRow("all wrong: no reversal, capped")
        << 1 << "iii" << QVector<double>{0.79244659, 1.0, 1.0} << QVector<double>{};
}

void TestStaircase::tracks()
{
    QFETCH(int, mainParameter);
    QFETCH(QString, answers);
    QFETCH(QVector<double>, values);
    QFETCH(QVector<double>, reversalValues);
    Data d;
    d.mainParameter = mainParameter;
    // Sets the start the rows assume: 0.5 for a depth, 0.05 for a frequency difference.
    resetDeviantStart(mainParameter, d.md, d.fd, d.cf);
    const Walk w = walk(d, answers);
    QVERIFY(!w.finished);
    // Compared first, because the loop below indexes w.values by the expected length.
    QCOMPARE(w.values.size(), values.size());
    for (int i = 0; i < values.size(); ++i)
        QVERIFY2(near(w.values[i], values[i], 1e-5),
                 qPrintable(QString("after answer %1: %2, expected %3 (relative tolerance 1e-5)")
                                .arg(i + 1)
                                .arg(w.values[i], 0, 'g', 8)
                                .arg(values[i], 0, 'g', 8)));
    QCOMPARE(d.reversalCount, reversalValues.size());
    for (int i = 0; i < reversalValues.size(); ++i)
        QVERIFY2(near(d.reversalValues[i], reversalValues[i], 1e-5),
                 qPrintable(QString("reversal %1 stored %2, expected %3")
                                .arg(i + 1)
                                .arg(d.reversalValues[i], 0, 'g', 8)
                                .arg(reversalValues[i], 0, 'g', 8)));
    // For a frequency track cf[1] is derived from fd[1], so every move has to update both.
    if (mainParameter == 0)
        QVERIFY2(near(d.cf[1], (1 - d.fd[1]) * d.cf[0], 1e-12),
                 qPrintable(QString("cf[1] %1 does not follow fd[1]").arg(d.cf[1])));
}

void TestStaircase::longRunsStayInBounds_data()
{
    QTest::addColumn<int>("nReversals");
    QTest::addColumn<int>("slotCount");
    QTest::newRow("1 reversal") << 1 << 1;
    QTest::newRow("15 reversals, the table's length") << 15 << 15;
    QTest::newRow("16 reversals") << 16 << 16;
    QTest::newRow("100 reversals") << 100 << 100;
    // With fewer slots than reversals the vector has to grow during the run, without losing a
    // value or writing past its end.
    QTest::newRow("100 reversals, 14 slots only") << 100 << 14;
    QTest::newRow("20 reversals, no slot") << 20 << 0;
}

void TestStaircase::longRunsStayInBounds()
{
    QFETCH(int, nReversals);
    QFETCH(int, slotCount);
    Data d;
    d.mainParameter = 1;
    d.nReversals = d.nReversalsToCalc = nReversals;
    d.reversalValues = QVector<double>(slotCount, 0.0);
    d.md[1] = 0.01; // far below the cap, which would hide the step sizes
    // After the first answer every change of correctness is a reversal.
    QString answers("c");
    // Alternating answers give the shortest run: nReversals = 3 plays "cici", where answers 2 to 4
    // are the reversals.
    for (int i = 0; i < nReversals; ++i)
        answers += i % 2 == 0 ? 'i' : 'c';
    const Walk w = walk(d, answers);
    QVERIFY2(w.finished, qPrintable(QString("not finished after %1 answers").arg(answers.size())));
    QCOMPARE(d.reversalCount, nReversals);
    // One record more than reversals, since the first answer cannot be one.
    QCOMPARE(d.records.size(), nReversals + 1);
    QVERIFY2(
        d.reversalValues.size() >= nReversals,
        qPrintable(
            QString("%1 slots for %2 reversals").arg(d.reversalValues.size()).arg(nReversals)));
    // Reversal k (from 0) happens on the answer with record index k + 1, and must have kept the
    // value played there.
    for (int k = 0; k < nReversals; ++k)
        QCOMPARE(d.reversalValues[k], d.records[k + 1].parameterValue);
    // Beyond the 15 table entries the track keeps its 1 dB steps: answer 18
    // (incorrect, the 17th reversal) moves the value up by 2 dB.
    if (nReversals > 17) {
        // records[17] holds the value played on answer 18 and records[18] the value after its
        // step. Record 18 exists only if the run has more than 17 reversals.
        const double ratio = d.records[18].parameterValue / d.records[17].parameterValue;
        QVERIFY2(near(ratio, dbFactor(2), 1e-9),
                 qPrintable(QString("step after reversal 17: factor %1, expected %2")
                                .arg(ratio, 0, 'g', 10)
                                .arg(dbFactor(2), 0, 'g', 10)));
    }
    const double t = thresholdEstimate(d.reversalValues, d.nReversals, d.nReversalsToCalc);
    QVERIFY2(std::isfinite(t) && t > 0, qPrintable(QString("threshold %1").arg(t)));
}

void TestStaircase::thresholds_data()
{
    QTest::addColumn<QVector<double>>("reversalValues");
    QTest::addColumn<int>("nReversals");
    QTest::addColumn<int>("nToCalc");
    QTest::addColumn<double>("threshold");
    const QVector<double> four{0.2, 0.3, 0.25, 0.35};
    // The mean of the last two, (0.25 + 0.35) / 2 = 0.3.
    QTest::newRow("last two of four") << four << 4 << 2 << 0.3;
    QTest::newRow("all four") << four << 4 << 4 << 0.275;
    // Asking for 9 of 4 reversals is cut to 4. A count of zero or less gives 0.0, with no division
    // by zero.
    QTest::newRow("more than the run: all") << four << 4 << 9 << 0.275;
    QTest::newRow("none to calculate") << four << 4 << 0 << 0.0;
    QTest::newRow("negative count") << four << 4 << -3 << 0.0;
    QTest::newRow("no reversals") << four << 0 << 2 << 0.0;
    // The window is placed by the run's 4 reversals, not by the vector's length: the last three
    // are indexes 1 to 3, and only index 1 exists. The result is 0.3, not the 0.25 that averaging
    // both slots would give.
    QTest::newRow("slots missing: existing only") << QVector<double>{0.2, 0.3} << 4 << 3 << 0.3;
    QTest::newRow("no slots at all") << QVector<double>{} << 4 << 2 << 0.0;
    // The fifth slot lies beyond the run's 4 reversals, so 9.0 is left out.
    QTest::newRow("longer vector: the run's reversals")
        << QVector<double>{0.2, 0.3, 0.25, 0.35, 9.0} << 4 << 2 << 0.3;
}

void TestStaircase::thresholds()
{
    QFETCH(QVector<double>, reversalValues);
    QFETCH(int, nReversals);
    QFETCH(int, nToCalc);
    QFETCH(double, threshold);
    const double got = thresholdEstimate(reversalValues, nReversals, nToCalc);
    QVERIFY2(std::abs(got - threshold) < 1e-12,
             qPrintable(QString("threshold %1, expected %2 (tolerance 1e-12)")
                            .arg(got, 0, 'g', 12)
                            .arg(threshold, 0, 'g', 12)));
}

void TestStaircase::reactionTimes_data()
{
    QTest::addColumn<QVector<double>>("times");
    QTest::addColumn<double>("mean");
    QTest::newRow("500 700 900") << QVector<double>{500, 700, 900} << 700.0;
    QTest::newRow("one record") << QVector<double>{812} << 812.0;
    // An empty run gives 0.0 rather than the NaN of 0 / 0.
    QTest::newRow("no records") << QVector<double>{} << 0.0;
}

void TestStaircase::reactionTimes()
{
    QFETCH(QVector<double>, times);
    QFETCH(double, mean);
    QVector<Record> records;
    for (int i = 0; i < times.size(); ++i) {
        Record r;
        r.reactionTime = times[i];
        r.correctness = i != 1; // incorrect answers count too
        records.append(r);
    }
    const double got = meanReactionTime(records);
    QVERIFY2(std::abs(got - mean) < 1e-9,
             qPrintable(QString("mean %1, expected %2 (tolerance 1e-9)").arg(got).arg(mean)));
}

// The texts are built while the rows are added, so the test itself only compares strings. Depths
// are passed in percent and shown with one decimal, frequencies in Hz with two, and reaction times
// are rounded to whole milliseconds.
void TestStaircase::progressTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("during, depth")
        << trialProgressText(12, 3, 14, 8.2, 1) << "Trial 12 · reversals 3 of 14 · deviant 8.2 %";
    QTest::newRow("during, frequency")
        << trialProgressText(1, 0, 14, 50.0, 0) << "Trial 1 · reversals 0 of 14 · deviant 50.00 Hz";
    QTest::newRow("after, depth") << runResultText(7.94, 8, 641.6, 1)
                                  << "Threshold 7.9 % (mean of the last 8 reversals) · mean "
                                     "reaction time 642 ms";
    QTest::newRow("after, frequency") << runResultText(2.345, 6, 500.0, 0)
                                      << "Threshold 2.35 Hz (mean of the last 6 reversals) · "
                                         "mean reaction time 500 ms";
    // The median is an optional last argument; without it the bracket is left out, as in the rows
    // above.
    QTest::newRow("after, with the median")
        << runResultText(7.94, 8, 9641.6, 1, 630.5)
        << "Threshold 7.9 % (mean of the last 8 reversals) · mean reaction time 9642 ms "
           "(median 631 ms)";
    // A NaN threshold is shown as a dash and a NaN reaction time as 0 ms.
    QTest::newRow("never NaN") << runResultText(std::nan(""), 0, std::nan(""), 1)
                               << "Threshold – (mean of the last 0 reversals) · mean "
                                  "reaction time 0 ms";
}

void TestStaircase::progressTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestStaircase::reversalsAveragedAndMarked()
{
    // The number averaged is the requested one, limited to the reversals there are and never below
    // 0.
    QCOMPARE(reversalsAveraged(14, 8), 8);
    QCOMPARE(reversalsAveraged(4, 8), 4);
    QCOMPARE(reversalsAveraged(14, -1), 0);
    QVector<Record> records;
    for (QChar c : QString("ccicciic")) {
        Record r;
        r.correctness = c == 'c';
        records.append(r);
    }
    // Indexes count from 0: in "ccicciic" the answer differs from the one before it at 2, 3, 5 and
    // 7. The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(reversalTrials(records), (QVector<int>{2, 3, 5, 7}));
    QCOMPARE(reversalTrials({}), QVector<int>{});
}

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestStaircase)
#include "tst_staircase.moc"
