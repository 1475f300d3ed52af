/*
 * Builds runs in memory, fits their trial records with fitPsychometric and hands run, track rule
 * and fit to analysisObject, whose JSON is then checked. The fitted numbers are compared with the
 * fit that was passed in, so these tests cover conversion and layout, not the quality of the fit.
 * One case has enough trials for a fit; the other is built by hand to have too few.
 */
#include "trackanalysis.h"

#include "answersfollowing.h"

#include <QtTest>

#include <cmath>

// The description's `analysis` object: its keys, its units and what it says
// when there is no fit.
class TestTrackAnalysis : public QObject
{
    Q_OBJECT
private slots:
    void shapeWithFit_data();
    void shapeWithFit();
    void noFit();
};

namespace {
// A run of mainParameter whose answers follow a known function closely
// enough for a fit.
Data finishedRun(int mainParameter)
{
    Data d;
    d.mainParameter = mainParameter;
    d.records = answersFollowingLogistic();
    d.nTrials = d.records.size();
    // With nReversalsToCalc at 2 only the last two values count: (0.12 + 0.08) / 2 = 0.1, while
    // all four would give 0.125.
    d.reversalValues = {0.2, 0.1, 0.12, 0.08};
    d.reversalCount = 4;
    d.nReversals = 4;
    d.nReversalsToCalc = 2;
    return d;
}
} // namespace

void TestTrackAnalysis::shapeWithFit_data()
{
    // The scale turns the fractions stored in a run into the units reported: a mean of 0.1 must
    // come out as 10 % for parameter 1 and as 100 Hz for parameter 0.
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<double>("scale");
    QTest::newRow("modulation depth, %") << 1 << 100.0;
    QTest::newRow("frequency difference, Hz of 1000") << 0 << 1000.0;
}

void TestTrackAnalysis::shapeWithFit()
{
    QFETCH(int, mainParameter);
    QFETCH(double, scale);
    const Data d = finishedRun(mainParameter);
    FitOptions options;
    options.resamples = 200;
    const PsychometricFit fit = fitPsychometric(d.records, options);
    QVERIFY2(fit.ok(), qPrintable(fit.fitProblem));
    const QJsonObject a = analysisObject(d, TrackRule(), fit);

    // QJsonObject returns its keys sorted, so the expected lists are alphabetical. The exact match
    // also shows that fitProblem is absent when there is a fit.
    QCOMPARE(a.keys(), (QStringList{"fit", "intervalBias", "reversalMean", "reversalsCapped",
                                    "reversalsUsed", "stoppedByTrialLimit"}));
    QCOMPARE(a["reversalMean"].toDouble(), 0.1 * scale);
    QCOMPARE(a["reversalsUsed"].toInt(), 2);
    QCOMPARE(a["reversalsCapped"].toInt(), 0);
    QCOMPARE(a["stoppedByTrialLimit"].toBool(), false);

    const QJsonObject f = a["fit"].toObject();
    QCOMPARE(f.keys(), (QStringList{"ciHigh", "ciLow", "lapse", "logLikelihood", "method",
                                    "resamples", "slopePerDb", "threshold", "trials"}));
    // The tolerance is relative, so it suits percent and Hz alike and leaves room for values
    // rounded to about six digits.
    const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-5 * std::abs(b); };
    QVERIFY(near(f["threshold"].toDouble(), fit.threshold() * scale));
    QVERIFY(near(f["ciLow"].toDouble(), fit.ciLow() * scale));
    QVERIFY(near(f["ciHigh"].toDouble(), fit.ciHigh() * scale));
    QVERIFY(f["ciLow"].toDouble() < f["threshold"].toDouble());
    QVERIFY(f["threshold"].toDouble() < f["ciHigh"].toDouble());
    QVERIFY(near(f["slopePerDb"].toDouble(), fit.function.slopePerDb));
    QVERIFY(near(f["logLikelihood"].toDouble(), fit.logLikelihood));
    QCOMPARE(f["trials"].toInt(), 120);
    QCOMPARE(f["resamples"].toInt(), 200);
    QVERIFY(f["method"].toString().startsWith("maximum-likelihood logistic"));

    const QJsonObject b = a["intervalBias"].toObject();
    QCOMPARE(b.keys(), (QStringList{"answered2", "correctDeviantIn2", "correctDeviantIn3",
                                    "trialsDeviantIn2", "trialsDeviantIn3"}));
    QCOMPARE(b["trialsDeviantIn2"].toInt(), 60);
    QCOMPARE(b["trialsDeviantIn3"].toInt(), 60);
    QVERIFY(b["answered2"].toDouble() > 0 && b["answered2"].toDouble() < 1);
}

void TestTrackAnalysis::noFit()
{
    // A run stopped by its trial limit after 10 answers, two of its three
    // reversals at the depth's cap.
    Data d;
    d.mainParameter = 1;
    for (int i = 0; i < 10; ++i) {
        Record r;
        r.parameterValue = 1.0;
        r.stimPosition = 2;
        // Odd trials answer 2 and are correct, even ones answer 3 and are wrong: 5 of 10, the 0.5
        // expected below. The deviant is never in 3, so that share has no trials to divide by and
        // must be null.
        r.response = i % 2 ? 2 : 3;
        r.correctness = i % 2;
        d.records.append(r);
    }
    d.nTrials = 10;
    // Longer than the reversals reached: reversalCount says how many entries are real, and the
    // zeros after them must not enter the mean.
    d.reversalValues = QVector<double>(14, 0.0);
    d.reversalValues[0] = 1.0;
    d.reversalValues[1] = 0.8;
    d.reversalValues[2] = 1.0;
    d.reversalCount = 3;
    TrackRule rule;
    rule.trialLimit = 10;
    const PsychometricFit fit = fitPsychometric(d.records, FitOptions());
    const QJsonObject a = analysisObject(d, rule, fit);
    // A missing key would read as undefined, not null, so "fit" must be present with an explicit
    // null.
    QVERIFY(a["fit"].isNull());
    QVERIFY(a["fitProblem"].toString().startsWith("Too few trials"));
    QCOMPARE(a["stoppedByTrialLimit"].toBool(), true);
    QCOMPARE(a["reversalsUsed"].toInt(), 3);
    QCOMPARE(a["reversalsCapped"].toInt(), 2);
    // (1.0 + 0.8 + 1.0) / 3 = 0.93333..., reported in percent and rounded; QCOMPARE's tolerance is
    // too narrow to accept the unrounded mean.
    QCOMPARE(a["reversalMean"].toDouble(), 93.3333);
    QCOMPARE(a["intervalBias"].toObject()["correctDeviantIn2"].toDouble(), 0.5);
    QVERIFY(a["intervalBias"].toObject()["correctDeviantIn3"].isNull());

    // No reversal at all: no mean, not a 0.
    d.reversalCount = 0;
    // The old values are still in the vector, so the null has to follow from the count alone.
    QVERIFY(analysisObject(d, rule, fit)["reversalMean"].isNull());
}

QTEST_GUILESS_MAIN(TestTrackAnalysis)
#include "tst_trackanalysis.moc"
