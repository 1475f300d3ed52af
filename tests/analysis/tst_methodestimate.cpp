/*
 * Draws answers from a known logistic and lets one of three tracking methods pick the values they
 * are given at. The trials gather in a Data, which goes to methodEstimate together with a
 * psychometric fit of the same records. The result is held against the level where that logistic
 * reaches the row's pointP, then against its JSON and text forms.
 */
#include "methodestimate.h"
#include "trackmethods.h"
#include "trackrule.h"

#include <QJsonArray>
#include <QtTest>

#include <cmath>
#include <random>

// Each method's own estimate of a simulated run: near the listener's point,
// with an interval where the method has one, and the description's entry.
class TestMethodEstimate : public QObject
{
    Q_OBJECT
private slots:
    void estimateOfRun_data();
    void estimateOfRun();
};

void TestMethodEstimate::estimateOfRun_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<double>("pointP"); // where the method converges
    QTest::addColumn<bool>("interval");
    // Two right in a row come with probability p * p, which is one half at p = sqrt(0.5), about
    // 0.707.
    QTest::newRow("transformed up-down, 2 in a row")
        << int(TrackMethod::TransformedUpDown) << std::sqrt(0.5) << false;
    QTest::newRow("constant stimuli") << int(TrackMethod::ConstantStimuli) << 2.0 / 3 << true;
    QTest::newRow("psi") << int(TrackMethod::Psi) << 2.0 / 3 << true;
}

void TestMethodEstimate::estimateOfRun()
{
    QFETCH(int, method);
    QFETCH(double, pointP);
    QFETCH(bool, interval);
    const Logistic listener{-22.0, 0.4, 0.0};
    Data d;
    d.mainParameter = 1;
    d.nReversals = 14;
    d.track.method = TrackMethod(method);
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(0, 1);
    // Values are amplitude fractions, so 1 is 0 dB and 0.1 is -20 dB. The answer is returned
    // because the adaptive methods choose their next value from it.
    const auto record = [&](double v) {
        const bool c = u(rng) < listener.pCorrect(20 * std::log10(v));
        Record r;
        r.parameterValue = v;
        r.stimPosition = 2;
        r.response = c ? 2 : 3;
        r.correctness = c;
        d.records.append(r);
        return c;
    };
    if (d.track.method == TrackMethod::TransformedUpDown) {
        TransformedUpDown m(d.track, 0.5, 1.0, d.nReversals);
        while (!m.finished())
            m.answer(record(m.value()));
    } else if (d.track.method == TrackMethod::ConstantStimuli) {
        QRandomGenerator g(3);
        ConstantStimuli m(constantValuesAsFractions(d.track.constantValues, 1, 1000), 20, g);
        // The true given here is no simulated answer: the drawn one is in d.records, which the
        // estimate reads.
        for (; !m.finished(); m.answer(true))
            record(m.value());
    } else {
        PsiMethod m(psiGridFor(1, 2.0 / 3), 2.0 / 3, 0.5);
        // The arguments may be evaluated in either order, since record leaves m unchanged.
        for (int i = 0; i < 60; ++i)
            m.answer(m.valueDb(), record(m.value()));
    }
    d.nTrials = d.records.size();
    FitOptions o;
    o.resamples = 200;
    const PsychometricFit fit = fitPsychometric(d.records, o);
    const MethodEstimate e = methodEstimate(d, fit);
    QVERIFY2(e.ok(), qPrintable(e.problem));
    // For 2/3, halfway odds give -22 + ln(0.5) / 0.4, about -23.7 dB.
    const double truth = listener.xAt(pointP);
    QVERIFY2(std::abs(e.thresholdDb - truth) < 4.0,
             qPrintable(QString("%1 dB, true %2").arg(e.thresholdDb).arg(truth)));
    QCOMPARE(std::isfinite(e.lowDb) && std::isfinite(e.highDb), interval);
    if (interval)
        QVERIFY(e.lowDb < e.thresholdDb && e.thresholdDb < e.highDb);
    // 100 is the full scale: -20 dB would be written as 10.
    const QJsonObject o2 = methodEstimateObject(e, 100);
    QCOMPARE(o2["method"].toString(), trackMethodNames()[method]);
    QVERIFY(std::abs(o2["threshold"].toDouble() - 100 * std::pow(10, e.thresholdDb / 20)) < 1e-3);
    QCOMPARE(o2["interval"].isArray(), interval);
    QCOMPARE(o2.contains("slope"), d.track.method == TrackMethod::Psi);
    QVERIFY(methodEstimateText(e, 100, "%").startsWith(trackMethodNames()[method] + ": threshold"));
}

QTEST_GUILESS_MAIN(TestMethodEstimate)
#include "tst_methodestimate.moc"
