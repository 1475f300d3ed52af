#include "trackmethods.h"

#include <QtTest>

#include <cmath>
#include <random>

// The methods beside the weighted up-down track, as plain objects: the
// transformed rule's steps and reversals, constant stimuli's counts and
// shuffle, and psi's choice and posterior.
class TestTrackMethods : public QObject
{
    Q_OBJECT
private slots:
    void transformedSteps_data();
    void transformedSteps();
    void constantOrder_data();
    void constantOrder();
    void constantFractions();
    void psiFindsListener_data();
    void psiFindsListener();
    void psiReproducible();
    void psiEstimateOfFlatPosterior_data();
    void psiEstimateOfFlatPosterior();
};

namespace {
double db(double v)
{
    return 20 * std::log10(v);
}
} // namespace

void TestTrackMethods::transformedSteps_data()
{
    QTest::addColumn<int>("inRow");
    QTest::addColumn<int>("trialLimit");
    QTest::addColumn<QString>("answers");
    // The value after each answer in dB from the start (50 %), the reversals'
    // values likewise, and the answer (1-based) that ended the run.
    QTest::addColumn<QVector<double>>("valuesDb");
    QTest::addColumn<QVector<double>>("reversalsDb");
    QTest::addColumn<int>("finishedAt");
    QTest::newRow("two in a row, fine step from the second reversal")
        << 2 << 0 << "cccciicc" << QVector<double>{0, -2, -2, -4, -2, 0, 0, -1}
        << QVector<double>{-4, 0} << 8;
    QTest::newRow("three in a row, a wrong answer resets the count")
        << 3 << 0 << "cciccciccc" << QVector<double>{0, 0, 2, 2, 2, 0, 1} << QVector<double>{2, 0}
        << 7;
    QTest::newRow("one in a row, capped at 100 %")
        << 1 << 0 << "iiiicc" << QVector<double>{2, 4, 6, 6.0206, 4.0206, 2.0206}
        << QVector<double>{6.0206} << 0;
    QTest::newRow("trial limit") << 2 << 3 << "ccccc" << QVector<double>{0, -2, -2}
                                 << QVector<double>{} << 3;
}

void TestTrackMethods::transformedSteps()
{
    QFETCH(int, inRow);
    QFETCH(int, trialLimit);
    QFETCH(QString, answers);
    QFETCH(QVector<double>, valuesDb);
    QFETCH(QVector<double>, reversalsDb);
    QFETCH(int, finishedAt);
    TrackRule rule;
    rule.method = TrackMethod::TransformedUpDown;
    rule.correctInRow = inRow;
    rule.trialLimit = trialLimit;
    TransformedUpDown m(rule, 0.5, 1.0, 2);
    QVector<double> got;
    int ended = 0;
    for (int i = 0; i < answers.size() && !m.finished(); ++i) {
        m.answer(answers[i] == 'c');
        got.append(std::round((db(m.value()) - db(0.5)) * 1e6) / 1e6);
        if (m.finished())
            ended = i + 1;
    }
    QCOMPARE(got, valuesDb);
    QVector<double> reversals;
    for (double v : m.reversalValues())
        reversals.append(std::round((db(v) - db(0.5)) * 1e6) / 1e6);
    QCOMPARE(reversals, reversalsDb);
    QCOMPARE(ended, finishedAt);
}

void TestTrackMethods::constantOrder_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("presentations");
    QTest::newRow("five values, twenty each")
        << QVector<double>{0.02, 0.04, 0.08, 0.16, 0.32} << 20;
    QTest::newRow("two values, three each") << QVector<double>{0.1, 0.2} << 3;
}

void TestTrackMethods::constantOrder()
{
    QFETCH(QVector<double>, values);
    QFETCH(int, presentations);
    QRandomGenerator a(7), b(7), c(8);
    ConstantStimuli m(values, presentations, a);
    const ConstantStimuli same(values, presentations, b), other(values, presentations, c);
    // Every value that many times, the order given again by the seed.
    for (double v : values)
        QCOMPARE(int(m.order().count(v)), presentations);
    QCOMPARE(m.order().size(), values.size() * presentations);
    QCOMPARE(same.order(), m.order());
    QVERIFY(other.order() != m.order());
    QVector<double> sorted = m.order();
    std::sort(sorted.begin(), sorted.end());
    QVERIFY(sorted != m.order());
    // The trials follow the order and end with it.
    for (int i = 0; i < m.order().size(); ++i) {
        QVERIFY(!m.finished());
        QCOMPARE(m.value(), m.order()[i]);
        m.answer(true);
    }
    QVERIFY(m.finished());
}

void TestTrackMethods::constantFractions()
{
    QCOMPARE(constantValuesAsFractions({2, 50}, 1, 1000), (QVector<double>{0.02, 0.5}));
    QCOMPARE(constantValuesAsFractions({5, 50}, 0, 1000), (QVector<double>{0.005, 0.05}));
}

void TestTrackMethods::psiFindsListener_data()
{
    QTest::addColumn<double>("midpoint");
    QTest::addColumn<double>("slope");
    QTest::addColumn<double>("lapse");
    QTest::addColumn<double>("target");
    QTest::newRow("shallow, 66.7 %") << -20.0 << 0.2 << 0.0 << 2.0 / 3;
    QTest::newRow("steep, lapses, 79.4 %") << -12.0 << 0.8 << 0.03 << 0.794;
    QTest::newRow("95 %") << -25.0 << 0.4 << 0.01 << 0.95;
}

void TestTrackMethods::psiFindsListener()
{
    QFETCH(double, midpoint);
    QFETCH(double, slope);
    QFETCH(double, lapse);
    QFETCH(double, target);
    // 150 trials of a simulated listener: the posterior mean lies near the
    // listener's target point, inside its credible interval, and the values
    // chosen gather around the function's steep part, not at the grid's ends.
    const PsiGrid grid = psiGridFor(1, target);
    PsiMethod psi(grid, target, 0.5);
    const auto pc = [&](double x) {
        return 0.5 + (0.5 - lapse) / (1 + std::exp(-slope * (x - midpoint)));
    };
    const double f = (target - 0.5) / (0.5 - lapse);
    const double truth = midpoint + std::log(f / (1 - f)) / slope;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0, 1);
    int atEnds = 0;
    for (int i = 0; i < 150; ++i) {
        const double x = psi.valueDb();
        QVERIFY(x >= grid.loDb && x <= grid.hiDb);
        atEnds += (x == grid.loDb || x == grid.hiDb) ? 1 : 0;
        psi.answer(x, u(rng) < pc(x));
    }
    const PsiEstimate e = psi.estimate();
    const QString got = QString("threshold %1 [%2, %3], true %4, slope %5, lapse %6")
                            .arg(e.thresholdDb)
                            .arg(e.lowDb)
                            .arg(e.highDb)
                            .arg(truth)
                            .arg(e.slopePerDb)
                            .arg(e.lapse);
    QVERIFY2(std::abs(e.thresholdDb - truth) < 3.0, qPrintable(got));
    QVERIFY2(e.lowDb < truth && truth < e.highDb, qPrintable(got));
    QVERIFY2(e.highDb - e.lowDb < 15.0, qPrintable(got));
    QVERIFY2(e.lapse >= 0 && e.lapse <= grid.maxLapse, qPrintable(got));
    QVERIFY(atEnds < 15);
    QCOMPARE(psi.trials(), 150);
}

void TestTrackMethods::psiReproducible()
{
    // The same answers give the same values; the first choice is made
    // before any answer, inside the grid.
    const PsiGrid grid = psiGridFor(0, 0.75);
    QCOMPARE(grid.hiDb, -0.5); // below a frequency difference's cap, on the grid
    QCOMPARE(grid.loDb, -60.0);
    PsiMethod a(grid, 0.75, 0.5), b(grid, 0.75, 0.5);
    QVector<double> va, vb;
    for (int i = 0; i < 30; ++i) {
        va.append(a.valueDb());
        vb.append(b.valueDb());
        a.answer(a.valueDb(), i % 4 != 0);
        b.answer(b.valueDb(), i % 4 != 0);
    }
    QCOMPARE(va, vb);
    // Answers move the choice.
    QVERIFY(std::count(va.begin(), va.end(), va.first()) < va.size());
}

void TestTrackMethods::psiEstimateOfFlatPosterior_data()
{
    QTest::addColumn<double>("loDb");
    QTest::addColumn<double>("hiDb");
    QTest::addColumn<int>("mainParameter");
    QTest::newRow("depth") << -40.0 << 0.0 << 1;
    QTest::newRow("frequency difference") << -60.0 << -0.5 << 0;
    QTest::newRow("2 dB") << -10.0 << -8.0 << 1;
}

void TestTrackMethods::psiEstimateOfFlatPosterior()
{
    QFETCH(double, loDb);
    QFETCH(double, hiDb);
    QFETCH(int, mainParameter);
    // Before any answer the threshold's posterior is the prior, flat in dB
    // over the grid's cells: its value's density falls as 1 / value, so the
    // mean of the value lies above the mean in dB, and the shortest interval
    // of the value starts at the grid's lower edge.
    PsiGrid grid = psiGridFor(mainParameter, 2.0 / 3);
    grid.loDb = loDb;
    grid.hiDb = hiDb;
    const PsiEstimate e = PsiMethod(grid, 2.0 / 3, 0.5).estimate();
    const double lo = loDb - grid.stepDb / 2, width = hiDb - loDb + grid.stepDb;
    const double k = std::log(10.0) / 20;
    const double meanValue = (std::exp(k * (lo + width)) - std::exp(k * lo)) / (k * width);
    QCOMPARE(e.meanOfDb + 1.0, (loDb + hiDb) / 2 + 1.0);
    QVERIFY2(std::abs(e.thresholdDb - db(meanValue)) < 1e-9,
             qPrintable(QString("%1 against %2").arg(e.thresholdDb).arg(db(meanValue))));
    QVERIFY(std::abs(e.lowDb - lo) < 1e-9);
    QVERIFY(std::abs(e.highDb - (lo + 0.95 * width)) < 1e-9);
    QVERIFY(std::abs(e.equalTailedLowDb - (lo + 0.025 * width)) < 1e-9);
    QVERIFY(std::abs(e.equalTailedHighDb - (lo + 0.975 * width)) < 1e-9);
    QVERIFY(std::abs(e.medianDb - (lo + 0.5 * width)) < 1e-9);
}

QTEST_GUILESS_MAIN(TestTrackMethods)
#include "tst_trackmethods.moc"
