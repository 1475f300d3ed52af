#include "psychometricfit.h"
#include "staircase.h"
#include "trackrule.h"

#include <QtTest>

#include <cmath>
#include <random>

// The fitted psychometric function: it finds a known function in a large
// simulated data set, refuses the data it cannot be trusted on, and its
// bootstrap interval is the same for the same seed.
Q_DECLARE_METATYPE(Record)

class TestPsychometricFit : public QObject
{
    Q_OBJECT
private slots:
    void recoversKnownFunction_data();
    void recoversKnownFunction();
    void degenerateData_data();
    void degenerateData();
    void stepPlacesThreshold_data();
    void stepPlacesThreshold();
    void slopePriorOnShortTrack_data();
    void slopePriorOnShortTrack();
    void bootstrapReproducible_data();
    void bootstrapReproducible();
    void maximumAtHighTarget_data();
    void maximumAtHighTarget();
    void guessRateOfLayout();
    void intervalBiasShares();
};

namespace {
Record trial(double value, bool correct, int position = 2)
{
    Record r;
    r.parameterValue = value;
    r.stimPosition = position;
    r.response = correct ? position : 5 - position;
    r.correctness = correct;
    return r;
}

// perLevel answers at each of the levels (dB), drawn from l.
QVector<Record> sample(const Logistic &l, const QVector<double> &levelsDb, int perLevel,
                       unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    QVector<Record> records;
    for (double x : levelsDb)
        for (int i = 0; i < perLevel; ++i)
            records.append(trial(std::pow(10.0, x / 20.0), uniform(rng) < l.pCorrect(x)));
    return records;
}

// A track of rule with a listener l, from 50 % depth, of nReversals.
QVector<Record> track(const Logistic &l, unsigned seed, const TrackRule &rule = TrackRule(),
                      int nReversals = 14)
{
    Data d;
    d.mainParameter = 1;
    d.nReversals = nReversals;
    d.reversalValues = QVector<double>(d.nReversals, 0.0);
    resetDeviantStart(1, d.md, d.fd, d.cf);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (;;) {
        const bool correct = uniform(rng) < l.pCorrect(20 * std::log10(d.md[1]));
        d.records.append(trial(d.md[1], correct, d.nTrials % 2 ? 2 : 3));
        ++d.nTrials;
        advanceTrack(d);
        if (trackFinished(d, rule))
            return d.records;
        moveDeviant(d, rule);
    }
}
// The fit's objective: minus the log-likelihood of records under the
// function of threshold t (at target p), slope and lapse, plus the slope's
// prior.
// Answers counted by level: {dB, correct, wrong}.
struct Level
{
    double xDb;
    int correct, wrong;
};
QVector<Level> levelsOf(const QVector<Record> &records)
{
    QMap<double, Level> byValue;
    for (const Record &r : records) {
        Level &l = byValue[r.parameterValue];
        l.xDb = 20 * std::log10(r.parameterValue);
        (r.correctness ? l.correct : l.wrong) += 1;
    }
    return byValue.values().toVector();
}

double objective(const QVector<Level> &levels, double p, double t, double slope, double lapse)
{
    const double f = (p - kGuessRate) / (1 - kGuessRate - lapse);
    const Logistic l{t - std::log(f / (1 - f)) / slope, slope, lapse};
    double v = 0;
    for (const Level &x : levels) {
        const double pc = l.pCorrect(x.xDb);
        v -=
            (x.correct ? x.correct * std::log(pc) : 0) + (x.wrong ? x.wrong * std::log(1 - pc) : 0);
    }
    const SlopePrior prior;
    const double z = std::log(slope / prior.centrePerDb) / prior.sd;
    return v + 0.5 * z * z;
}

// The objective's minimum by grids alone: a coarse one over the whole range
// the fit allows (threshold within 20 dB of the values presented, slope,
// lapse up to maxLapseAt), then finer ones around the best point.
struct GridBest
{
    double t = 0, slope = 0, lapse = 0, value = 1e300;
};
GridBest gridMinimum(const QVector<Level> &levels, double p)
{
    double lo = 1e300, hi = -1e300;
    for (const Level &x : levels) {
        lo = std::min(lo, x.xDb);
        hi = std::max(hi, x.xDb);
    }
    lo -= 20;
    hi += 20;
    const double lapseMax = maxLapseAt(p);
    GridBest best;
    double dt = 0.5, dls = std::log(kMaxSlopePerDb / kMinSlopePerDb) / 40, dl = lapseMax / 12;
    double t0 = lo, t1 = hi, ls0 = std::log(kMinSlopePerDb), ls1 = std::log(kMaxSlopePerDb), l0 = 0,
           l1 = lapseMax;
    for (int pass = 0; pass < 3; ++pass) {
        for (double t = t0; t <= t1 + 1e-9; t += dt)
            for (double ls = ls0; ls <= ls1 + 1e-9; ls += dls)
                for (double l = l0; l <= l1 + 1e-12; l += dl) {
                    const double v = objective(levels, p, t, std::exp(ls), l);
                    if (v < best.value)
                        best = GridBest{t, std::exp(ls), l, v};
                }
        // Around the best point, ten times finer.
        t0 = std::max(lo, best.t - dt), t1 = std::min(hi, best.t + dt);
        ls0 = std::max(std::log(kMinSlopePerDb), std::log(best.slope) - dls);
        ls1 = std::min(std::log(kMaxSlopePerDb), std::log(best.slope) + dls);
        l0 = std::max(0.0, best.lapse - dl), l1 = std::min(lapseMax, best.lapse + dl);
        dt /= 10, dls /= 10, dl /= 10;
    }
    return best;
}
} // namespace

void TestPsychometricFit::recoversKnownFunction_data()
{
    QTest::addColumn<double>("midpoint");
    QTest::addColumn<double>("slope");
    QTest::addColumn<double>("lapse");
    QTest::addColumn<double>("target");
    QTest::newRow("shallow, no lapses, 66.7 %") << -20.0 << 0.2 << 0.0 << 66.7;
    QTest::newRow("moderate, 2 % lapses, 75 %") << -25.0 << 0.5 << 0.02 << 75.0;
    QTest::newRow("steep, 5 % lapses, 79.4 %") << -15.0 << 1.5 << 0.05 << 79.4;
}

void TestPsychometricFit::recoversKnownFunction()
{
    QFETCH(double, midpoint);
    QFETCH(double, slope);
    QFETCH(double, lapse);
    QFETCH(double, target);
    const Logistic truth{midpoint, slope, lapse};
    // 400 answers at each of 13 levels spanning the function, and well above
    // it, where only lapses go wrong.
    QVector<double> levels;
    const double span = 6.0 / slope;
    for (int i = 0; i <= 12; ++i)
        levels.append(midpoint - span + i * 2 * span / 12 + (i == 12 ? 10.0 : 0.0));
    const QVector<Record> records = sample(truth, levels, 400, 11);
    const PsychometricFit fit = fitPsychometricOnce(records, target);
    QVERIFY2(fit.ok(), qPrintable(fit.fitProblem));
    const double trueThreshold = truth.xAt(targetProbability(target));
    const QString got = QString("midpoint %1 slope %2 lapse %3 threshold %4 (true %5)")
                            .arg(fit.function.midpointDb)
                            .arg(fit.function.slopePerDb)
                            .arg(fit.function.lapse)
                            .arg(fit.thresholdDb)
                            .arg(trueThreshold);
    QVERIFY2(std::abs(fit.thresholdDb - trueThreshold) < 0.1 * span, qPrintable(got));
    QVERIFY2(std::abs(fit.function.midpointDb - midpoint) < 0.1 * span, qPrintable(got));
    QVERIFY2(std::abs(fit.function.slopePerDb / slope - 1) < 0.15, qPrintable(got));
    QVERIFY2(std::abs(fit.function.lapse - lapse) < 0.015, qPrintable(got));
    QCOMPARE(fit.trials, records.size());
    QVERIFY(fit.logLikelihood < 0);
    // The reported threshold is the fraction of that level.
    QVERIFY(std::abs(20 * std::log10(fit.threshold()) - fit.thresholdDb) < 1e-9);
}

void TestPsychometricFit::degenerateData_data()
{
    QTest::addColumn<QVector<Record>>("records");
    QTest::addColumn<QString>("problemStart");
    const Logistic l{-20.0, 0.4, 0.0};
    const QVector<Record> run = track(l, 3);
    QTest::newRow("no trials") << QVector<Record>() << "Too few trials";
    QTest::newRow("19 trials") << run.mid(0, 19) << "Too few trials";
    QVector<Record> allCorrect, noneCorrect, oneValue, zero = run, flat;
    for (int i = 0; i < 40; ++i) {
        allCorrect.append(trial(0.5 * std::pow(0.9, i), true));
        noneCorrect.append(trial(0.5 * std::pow(0.9, i), false));
        oneValue.append(trial(0.1, i % 3 != 0));
        // Three in four right from -40 to -1 dB: no slope at all.
        flat.append(trial(std::pow(10.0, (i - 40) / 20.0), i % 4 != 0));
    }
    zero[5].parameterValue = 0.0;
    QTest::newRow("all correct") << allCorrect << "Every answer was correct";
    QTest::newRow("none correct") << noneCorrect << "No answer was correct";
    QTest::newRow("one value") << oneValue << "Every trial was at one value";
    QTest::newRow("a value of 0") << zero << "A trial's value is not positive";
    QTest::newRow("slope at its bound") << flat << "The fitted slope is at its bound";
}

void TestPsychometricFit::degenerateData()
{
    QFETCH(QVector<Record>, records);
    QFETCH(QString, problemStart);
    FitOptions options;
    options.resamples = 50;
    const PsychometricFit fit = fitPsychometric(records, options);
    QVERIFY2(fit.fitProblem.startsWith(problemStart), qPrintable(fit.fitProblem));
    QVERIFY(!fit.ok());
}

void TestPsychometricFit::stepPlacesThreshold_data()
{
    QTest::addColumn<double>("belowCorrect"); // share right below the step
    QTest::addColumn<double>("aboveCorrect");
    QTest::newRow("chance below, always right above") << 0.5 << 1.0;
    QTest::newRow("chance below, a lapse above") << 0.5 << 0.95;
    QTest::newRow("never right below, always right above") << 0.0 << 1.0;
}

void TestPsychometricFit::stepPlacesThreshold()
{
    QFETCH(double, belowCorrect);
    QFETCH(double, aboveCorrect);
    // 20 answers at each value in 1-dB steps from -26 to -15 dB; the
    // answers change like a step between -21 and -20 dB. Such a function is
    // steeper than the slope's range, yet the data place the threshold.
    QVector<Record> records;
    for (int level = -26; level <= -15; ++level) {
        const double share = level >= -20 ? aboveCorrect : belowCorrect;
        for (int i = 0; i < 20; ++i)
            records.append(trial(std::pow(10.0, level / 20.0), i < std::lround(share * 20)));
    }
    FitOptions options;
    options.resamples = 200;
    const PsychometricFit fit = fitPsychometric(records, options);
    QVERIFY2(fit.ok(), qPrintable(fit.fitProblem));
    QVERIFY(fit.slopeAtUpperBound);
    QCOMPARE(fit.function.slopePerDb, kMaxSlopePerDb);
    QVERIFY(fit.method.contains("slope at its upper bound"));
    // Its cut comes also from resamples of a shallower function, and is
    // never below the asymptotic point.
    QCOMPARE(fit.resamples, options.resamples);
    QCOMPARE(fit.resamplesDrawn, 2 * options.resamples);
    QVERIFY(fit.ratioCut >= 3.84);
    const QString got =
        QString("threshold %1 in [%2, %3]").arg(fit.thresholdDb).arg(fit.ciLowDb).arg(fit.ciHighDb);
    QVERIFY2(fit.thresholdDb > -21.5 && fit.thresholdDb < -19.5, qPrintable(got));
    QVERIFY2(fit.ciLowDb > -23 && fit.ciLowDb < fit.thresholdDb, qPrintable(got));
    QVERIFY2(fit.ciHighDb < -18 && fit.ciHighDb > fit.thresholdDb, qPrintable(got));
    // A fit inside the range says nothing of a bound.
    const PsychometricFit graded = fitPsychometricOnce(
        sample(Logistic{-20.0, 0.5, 0.0}, {-30, -26, -22, -18, -14, -10}, 50, 5), 66.7);
    QVERIFY2(graded.ok(), qPrintable(graded.fitProblem));
    QVERIFY(!graded.slopeAtUpperBound);
    QVERIFY(!graded.method.contains("bound"));
}

void TestPsychometricFit::slopePriorOnShortTrack_data()
{
    QTest::addColumn<double>("slope");
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<bool>("plainStep"); // the unpenalised slope at its upper bound
    QTest::newRow("shallow listener") << 0.2 << 3u << false;
    QTest::newRow("moderate listener, a step without the prior") << 0.4 << 2u << true;
    QTest::newRow("steep listener") << 1.5 << 3u << false;
}

void TestPsychometricFit::slopePriorOnShortTrack()
{
    QFETCH(double, slope);
    QFETCH(unsigned, seed);
    QFETCH(bool, plainStep);
    // Some forty trials of a 66.7 % track barely tell the slope: the prior
    // draws it towards its median (off a step the answers happen to suggest),
    // and the likelihood reported is the data's own, which the unpenalised
    // fit can only better.
    const QVector<Record> records = track(Logistic{-20.0, slope, 0.0}, seed);
    FitOptions plain;
    plain.resamples = 0;
    plain.prior.sd = 0.0;
    FitOptions penalised = plain;
    penalised.prior = SlopePrior();
    const PsychometricFit ml = fitPsychometric(records, plain);
    const PsychometricFit map = fitPsychometric(records, penalised);
    QVERIFY2(ml.ok(), qPrintable(ml.fitProblem));
    QVERIFY2(map.ok(), qPrintable(map.fitProblem));
    const double centre = SlopePrior().centrePerDb;
    const QString got = QString("slope %1 without the prior, %2 with it")
                            .arg(ml.function.slopePerDb)
                            .arg(map.function.slopePerDb);
    QVERIFY2(std::abs(std::log(ml.function.slopePerDb / centre)) > 0.05, qPrintable(got));
    QVERIFY2(std::abs(std::log(map.function.slopePerDb / centre)) <
                 std::abs(std::log(ml.function.slopePerDb / centre)),
             qPrintable(got));
    QCOMPARE(ml.slopeAtUpperBound, plainStep);
    QVERIFY(!map.slopeAtUpperBound);
    double logLikelihood = 0;
    for (const Record &r : records) {
        const double p = map.function.pCorrect(20 * std::log10(r.parameterValue));
        logLikelihood += std::log(r.correctness ? p : 1 - p);
    }
    QVERIFY(std::abs(map.logLikelihood - logLikelihood) < 1e-9 * std::abs(logLikelihood));
    QVERIFY(map.logLikelihood < ml.logLikelihood);
    QVERIFY(map.method.contains("log-normal prior"));
    QVERIFY(!ml.method.contains("prior"));
}

void TestPsychometricFit::bootstrapReproducible_data()
{
    QTest::addColumn<bool>("rerunTrack");
    QTest::newRow("values kept") << false;
    QTest::newRow("track rerun") << true;
}

void TestPsychometricFit::bootstrapReproducible()
{
    QFETCH(bool, rerunTrack);
    // A track long enough for a bounded interval: 200 answers at 75 %.
    const Logistic l{-20.0, 0.5, 0.02};
    TrackRule rule;
    rule.targetPercent = 75.0;
    rule.trialLimit = 200;
    const QVector<Record> records = track(l, 21, rule, 1000);
    QCOMPARE(records.size(), 200);
    FitOptions options;
    options.targetPercent = 75.0;
    options.seed = 4242;
    if (rerunTrack) {
        options.design.valid = true;
        options.design.startValue = 0.5;
        options.design.rule = rule;
        options.design.nReversals = 1000;
    }
    const PsychometricFit a = fitPsychometric(records, options);
    const PsychometricFit b = fitPsychometric(records, options);
    QVERIFY2(a.ok(), qPrintable(a.fitProblem));
    QCOMPARE(a.resamples, kDefaultResamples);
    QCOMPARE(b.ciLowDb, a.ciLowDb);
    QCOMPARE(b.ciHighDb, a.ciHighDb);
    QVERIFY2(a.ciLowDb < a.thresholdDb && a.thresholdDb < a.ciHighDb,
             qPrintable(QString("%1 < %2 < %3").arg(a.ciLowDb).arg(a.thresholdDb).arg(a.ciHighDb)));
    options.seed = 4243;
    const PsychometricFit c = fitPsychometric(records, options);
    QCOMPARE(c.thresholdDb, a.thresholdDb);
    QVERIFY(c.ciLowDb != a.ciLowDb || c.ciHighDb != a.ciHighDb);
    // Another seed moves the limits by a little, not by the interval's width.
    QVERIFY(std::abs(c.ciHighDb - a.ciHighDb) < 0.25 * (a.ciHighDb - a.ciLowDb));
}

void TestPsychometricFit::maximumAtHighTarget_data()
{
    QTest::addColumn<double>("slope");
    QTest::addColumn<double>("lapse");
    for (double slope : {0.2, 0.4, 0.8})
        for (double lapse : {0.0, 0.02})
            QTest::addRow("slope %g, lapse %g", slope, lapse) << slope << lapse;
}

void TestPsychometricFit::maximumAtHighTarget()
{
    QFETCH(double, slope);
    QFETCH(double, lapse);
    // Tracks at a 95 % target: the fit reaches the maximum a fine grid finds
    // (it may do better, never worse), at the grid's threshold.
    TrackRule rule;
    rule.targetPercent = 95.0;
    const double p = targetProbability(rule.targetPercent);
    QStringList misses;
    for (unsigned seed = 1; seed <= 14; ++seed) {
        const QVector<Record> records = track(Logistic{-22.0, slope, lapse}, seed, rule);
        const PsychometricFit fit = fitPsychometricOnce(records, rule.targetPercent);
        const QVector<Level> levels = levelsOf(records);
        const GridBest grid = gridMinimum(levels, p);
        const double got =
            objective(levels, p, fit.thresholdDb, fit.function.slopePerDb, fit.function.lapse);
        // Worse than the grid, or as good at another threshold (a ridge).
        const bool worse = !(got <= grid.value + 1e-4);
        const bool elsewhere =
            std::abs(got - grid.value) <= 1e-4 && std::abs(fit.thresholdDb - grid.t) > 0.2;
        if (worse || elsewhere)
            misses << QString("seed %1: fit %2 dB (objective %3), grid %4 dB (%5)")
                          .arg(seed)
                          .arg(fit.thresholdDb)
                          .arg(got, 0, 'f', 6)
                          .arg(grid.t)
                          .arg(grid.value, 0, 'f', 6);
    }
    QVERIFY2(misses.isEmpty(), qPrintable(misses.join("; ")));
}

void TestPsychometricFit::guessRateOfLayout()
{
    // Three places for the deviant: a third right by guessing. The fit with
    // that guess rate finds the function; with 0.5 it would not.
    const Logistic truth{-20.0, 0.5, 0.01, 1.0 / 3.0};
    QVector<double> levels;
    for (int i = 0; i <= 12; ++i)
        levels.append(-32 + 2 * i);
    const QVector<Record> records = sample(truth, levels, 300, 7);
    const PsychometricFit fit = fitPsychometricOnce(records, 66.7, 1.0 / 3.0);
    QVERIFY2(fit.ok(), qPrintable(fit.fitProblem));
    QCOMPARE(fit.function.guess, 1.0 / 3.0);
    const double trueThreshold = truth.xAt(2.0 / 3.0);
    QVERIFY2(std::abs(fit.thresholdDb - trueThreshold) < 0.5,
             qPrintable(QString("%1, true %2").arg(fit.thresholdDb).arg(trueThreshold)));
    QVERIFY(fit.method.contains("guess 0.333"));
    const PsychometricFit half = fitPsychometricOnce(records, 66.7);
    QVERIFY(half.logLikelihood < fit.logLikelihood - 10);
}

void TestPsychometricFit::intervalBiasShares()
{
    // Deviant in 2: correct, correct, wrong (answered 3); in 3: wrong
    // (answered 2), correct. "2" was answered 3 times of 5.
    const QVector<Record> records{trial(0.1, true, 2), trial(0.1, true, 2), trial(0.1, false, 2),
                                  trial(0.1, false, 3), trial(0.1, true, 3)};
    const IntervalBias b = intervalBias(records);
    QCOMPARE(b.trials, 5);
    QCOMPARE(b.deviantIn2, 3);
    QCOMPARE(b.deviantIn3, 2);
    QCOMPARE(b.answered2, 0.6);
    QCOMPARE(b.correctDeviantIn2, 2.0 / 3.0);
    QCOMPARE(b.correctDeviantIn3, 0.5);
    const IntervalBias none = intervalBias({});
    QVERIFY(std::isnan(none.answered2) && std::isnan(none.correctDeviantIn2));
}

QTEST_GUILESS_MAIN(TestPsychometricFit)
#include "tst_psychometricfit.moc"
