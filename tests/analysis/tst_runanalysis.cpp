#include "runanalysis.h"

#include "answersfollowing.h"
#include "staircase.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

// A finished run's analysis on its worker, and the experimenter's lines.
class TestRunAnalysis : public QObject
{
    Q_OBJECT
private slots:
    void workerResultReproducible();
    void summaryLines_data();
    void summaryLines();
    void biasLineByLayout_data();
    void biasLineByLayout();
    void fitGuessesAtChance();
};

namespace {
// A 120-trial modulation-depth run whose answers follow a logistic with its
// midpoint at 10 % depth, four at each of 30 levels; reversals at 12, 8, 100
// (capped) and 11 %.
Data finishedRun()
{
    Data d;
    d.mainParameter = 1;
    d.records = answersFollowingLogistic();
    d.nTrials = d.records.size();
    // A track of 14 reversals, as the bootstrap runs it again; the last four
    // are averaged.
    d.nReversals = 14;
    d.nReversalsToCalc = 4;
    d.reversalValues = QVector<double>(10, 0.2) + QVector<double>{0.12, 0.08, 1.0, 0.11};
    d.reversalCount = 14;
    return d;
}
} // namespace

void TestRunAnalysis::workerResultReproducible()
{
    const Data run = finishedRun();
    RunAnalysis a;
    QSignalSpy ready(&a, &RunAnalysis::ready);
    a.start(run, 77);
    QVERIFY(ready.wait(20000));
    QVERIFY(a.hasResult());
    const QJsonObject first = a.object();
    QCOMPARE(first["reversalsCapped"].toInt(), 1);
    QVERIFY2(first["fit"].isObject(), qPrintable(first["fitProblem"].toString()));
    QVERIFY(a.summary().startsWith("Reversal mean 32.8 % of 4 reversals, 1 of them at the limit."));

    // The same run and seed: the same interval; object() waits for it.
    RunAnalysis b;
    b.start(run, 77);
    QCOMPARE(b.object(), first);
    // Cleared for the next run: nothing to show or describe.
    b.clear();
    QVERIFY(!b.hasResult());
    QVERIFY(b.object().isEmpty());
    QVERIFY(b.summary().isEmpty());
    QVERIFY(!b.isRunning());

    // The worker done but its finished signal not yet delivered (a save in
    // between): the run still has an analysis to wait for, not none.
    RunAnalysis c;
    c.start(run, 77);
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(c.isRunning() && !c.hasResult());
    QCOMPARE(c.object(), first);
    QVERIFY(!c.isRunning());
}

void TestRunAnalysis::summaryLines_data()
{
    QTest::addColumn<int>("trialLimit");
    QTest::addColumn<QString>("fitKind"); // "fit", "step" or "none"
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("fit")
        << 0 << "fit"
        << QStringList{
               "Reversal mean 32.8 % of 4 reversals, 1 of them at the limit.",
               "Fit: threshold 10.0 %, 95 % CI 8.0 % to 12.5 %, slope 0.5 per dB, lapse 2.0 %.",
               "\"2\" answered in 50 % of trials; correct with the deviant in 2: 75 %, "
               "in 3: 75 %."};
    QTest::newRow("step: the slope only its bound")
        << 0 << "step"
        << QStringList{"Reversal mean 32.8 % of 4 reversals, 1 of them at the limit.",
                       "Fit: threshold 10.0 %, 95 % CI 8.0 % to 12.5 %, slope 2 or steeper per dB, "
                       "lapse 2.0 %.",
                       "\"2\" answered in 50 % of trials; correct with the deviant in 2: 75 %, "
                       "in 3: 75 %."};
    QTest::newRow("no fit, stopped by the trial limit")
        << 120 << "none"
        << QStringList{"Reversal mean 32.8 % of 4 reversals, 1 of them at the limit.",
                       "No fit: the slope is at its bound.",
                       "\"2\" answered in 50 % of trials; correct with the deviant in 2: 75 %, "
                       "in 3: 75 %."};
}

void TestRunAnalysis::summaryLines()
{
    QFETCH(int, trialLimit);
    QFETCH(QString, fitKind);
    QFETCH(QStringList, lines);
    Data run = finishedRun();
    run.track.trialLimit = trialLimit;
    if (trialLimit > 0) {
        // Stopped before its reversals.
        run.nReversals = 20;
        lines[0] = "Reversal mean 32.8 % of 4 reversals, 1 of them at the limit; stopped after "
                   "120 trials.";
    }
    PsychometricFit fit;
    if (fitKind == "none") {
        fit.fitProblem = "the slope is at its bound";
    } else {
        fit.slopeAtUpperBound = fitKind == "step";
        fit.function = {20 * std::log10(0.1), fit.slopeAtUpperBound ? 2.0 : 0.5, 0.02};
        fit.thresholdDb = 20 * std::log10(0.1);
        fit.ciLowDb = 20 * std::log10(0.08);
        fit.ciHighDb = 20 * std::log10(0.125);
        fit.resamples = 1000;
    }
    QCOMPARE(analysisSummaryText(run, fit).split('\n'), lines);
}

// Every answerable position is counted: a run of six trials, the deviant at
// each position twice, answered at the first position but once.
void TestRunAnalysis::biasLineByLayout_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("line");
    QTest::newRow("4, 2 or 3") << 0
                               << "\"2\" answered in 83 % of trials; correct with the deviant in "
                                  "2: 100 %, in 3: 33 %.";
    QTest::newRow("3, any") << 2
                            << "Answered \"1\" in 83 %, \"2\" in 0 %, \"3\" in 17 % of trials; "
                               "correct with the deviant in 1: 100 %, in 2: 0 %, in 3: 50 %.";
    QTest::newRow("2, either") << 3
                               << "\"1\" answered in 83 % of trials; correct with the deviant in "
                                  "1: 100 %, in 2: 33 %.";
}

void TestRunAnalysis::biasLineByLayout()
{
    QFETCH(int, layout);
    QFETCH(QString, line);
    Data run;
    run.intervals = intervalLayouts()[layout];
    const QVector<int> &p = run.intervals.positions;
    const int first = p.first();
    // Deviant positions and answers: mostly the first position.
    QVector<std::pair<int, int>> trials;
    for (int i = 0; i < 6; ++i) {
        const int deviant = p[i % p.size()];
        const int answer = i == 5 ? p.last() : first;
        trials.append({deviant, answer});
    }
    for (const auto &[deviant, answer] : trials)
        run.records.append(scoreAnswer(1, 0.1, 0.0, deviant, answer, 500.0));
    PsychometricFit fit;
    fit.fitProblem = "too few";
    QCOMPARE(analysisSummaryText(run, fit).split('\n').last(), line);
}

// The fit's guess is the layout's chance: the same answers fitted with a
// guess of 1/3 place the 66.7 % point lower than with 0.5, the function
// starts at the guess, and the method says which guess.
void TestRunAnalysis::fitGuessesAtChance()
{
    Data run = finishedRun();
    const PsychometricFit two = fitPsychometric(run.records, fitOptionsForRun(run, 1));
    run.intervals = intervalLayouts()[2];
    FitOptions options = fitOptionsForRun(run, 1);
    QCOMPARE(options.guessRate, 1.0 / 3.0);
    options.resamples = 0;
    const PsychometricFit three = fitPsychometric(run.records, options);
    QVERIFY2(two.ok() && three.ok(), qPrintable(two.fitProblem + " / " + three.fitProblem));
    QVERIFY2(three.thresholdDb < two.thresholdDb - 0.5,
             qPrintable(QString("%1 dB with guess 1/3, %2 dB with 0.5")
                            .arg(three.thresholdDb)
                            .arg(two.thresholdDb)));
    QCOMPARE(three.function.pCorrect(-200), 1.0 / 3.0);
    QVERIFY(three.method.startsWith("maximum-likelihood logistic in dB, guess 0.333,"));
    QVERIFY(two.method.startsWith("maximum-likelihood logistic in dB, guess 0.5,"));
    // Below the guess no target can be fitted.
    const PsychometricFit low = fitPsychometricOnce(run.records, 30.0, 1.0 / 3.0);
    QCOMPARE(low.fitProblem, QString("The target must lie between 33.3 and 100 % correct."));
}

QTEST_GUILESS_MAIN(TestRunAnalysis)
#include "tst_runanalysis.moc"
