/*
 * Drives a MainWindow through staircase runs and checks what each answer does to the run's data,
 * the panel and the result signal. prepare() fills in the panel, presses View and usually sends
 * the ready response; answer() then ends the current presentation before it hands a number to
 * respond(). That order matters, because a number sent while the intervals still play is meant to
 * change nothing. The tests read the outcome from w.data, from the line edits and from
 * doneDataCollection, and some write to w.data after prepare() to reach states the panel would not
 * give.
 */
#include "filedialoganswer.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "staircase.h"
#include "testmain.h"
#include "toolkit.h"
#include "trialplayer.h"
#include "trialsound.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cmath>

// The main window's side of a run: answers scored into records, the staircase
// moving the deviant and its panel fields, and the end of the run. Playback is
// not waited for: the sound that each new trial starts is stopped again, and
// the answers are fed in directly.
class TestTrialFlow : public QObject
{
    Q_OBJECT
private slots:
    void readyStartsFirstTrial();
    // Qt Test calls a _data function before the test of the same name and then runs that test once
    // per row, so a new case needs a new row and no new slot.
    void invalidResponse_data();
    void invalidResponse();
    void tracksOnThePanel_data();
    void tracksOnThePanel();
    void runEndsAtLastReversal();
    void saveOnlyWhenTicked_data();
    void saveOnlyWhenTicked();
    void nothingToAverageGivesZero();
    void runBeyondStepTable();
    void answersWhenNoneIsDue_data();
    void answersWhenNoneIsDue();
    void seedDecidesPositionsAndNoise();
};

namespace {
void respond(MainWindow &w, int response)
{
    // The slot is called by name, and the direct connection runs it to its end before respond()
    // returns, so a test can check the window on its next line.
    QMetaObject::invokeMethod(&w, "updateMainwindow", Qt::DirectConnection, Q_ARG(int, response));
    // There may be no player, for instance when the response started no sound, hence the check
    // before stop().
    if (w.trialSound->player())
        w.trialSound->player()->stop();
}

// "View" with the given number of reversals and reversals to calculate (and,
// for frequency discrimination, a sinusoidal carrier), then "I am ready".
void prepare(MainWindow &w, int mainParameter, int nReversals = 14, int nToCalc = 8,
             bool start = true)
{
    // A depth run leaves both boxes alone and so relies on the window's defaults;
    // tracksOnThePanel() confirms that w.data.mainParameter came out as asked.
    if (mainParameter == 0) {
        w.comboBoxSoundType->setCurrentIndex(0);
        w.comboBoxMainParameter->setCurrentIndex(0);
    }
    w.lineEditNReversals->setText(QString::number(nReversals));
    w.lineEditNReversalsToCalc->setText(QString::number(nToCalc));
    w.pushButtonView->click();
    // Without this the run is set up but its first trial has not begun, which is what
    // readyStartsFirstTrial() and the seed test need.
    if (start)
        respond(w, 0);
}

// One answer to the current trial, right or wrong, once its presentation has
// ended (which opens the answer window and starts the reaction-time clock).
void answer(MainWindow &w, bool correct)
{
    // Without this call the number would arrive while the intervals play and be dropped, as
    // answersWhenNoneIsDue() checks.
    w.endPresentation();
    // The position is copied first because the response may start a new trial with a new position.
    // A wrong answer is the other of the two: 3 for a deviant at 2, and 2 for a deviant at 3.
    const int deviant = w.data.stimPosition;
    respond(w, correct ? deviant : (deviant == 2 ? 3 : 2));
}

// The value the staircase moves, as a fraction: index 1 is the deviant, in depth for main
// parameter 1 and in frequency difference otherwise.
double adapted(const MainWindow &w)
{
    return w.data.mainParameter == 1 ? w.data.md[1] : w.data.fd[1];
}

// The tolerance scales with b, so the expected value goes second. The floor of 1e-12 keeps the
// margin above zero when b is 0, and a NaN on either side compares as not near.
bool near(double a, double b, double relTol)
{
    return std::abs(a - b) <= relTol * std::max(std::abs(b), 1e-12);
}
} // namespace

void TestTrialFlow::readyStartsFirstTrial()
{
    MainWindow w;
    prepare(w, 1, 14, 8, false);
    // A new trial begins at interval 0, so a leftover 3 makes the reset visible in the check
    // below.
    w.intervalIndex = 3;
    respond(w, 0);
    QCOMPARE(w.data.records.size(), 0);
    QCOMPARE(w.data.nTrials, 1);
    QCOMPARE(w.intervalIndex, 0);
    QVERIFY(w.data.stimPosition == 2 || w.data.stimPosition == 3);
}

void TestTrialFlow::invalidResponse_data()
{
    QTest::addColumn<int>("response");
    QTest::newRow("5") << 5;
    QTest::newRow("100") << 100;
    QTest::newRow("-1") << -1;
}

void TestTrialFlow::invalidResponse()
{
    QFETCH(int, response);
    MainWindow w;
    prepare(w, 1);
    // One valid answer first, so that there is a record, a moved value and a running second trial
    // that a bad number could disturb.
    answer(w, true);
    const int trials = w.data.nTrials;
    const double value = adapted(w);
    // In the middle of the next trial's presentation, which must go on: the
    // number changes nothing, not even which interval plays next.
    w.intervalIndex = 2;
    // Set up before the response, because the warning opens inside that call.
    ModalAnswer boxes;
    respond(w, response);
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    QCOMPARE(boxes.seen()[0].text, QString("Invalid response"));
    QCOMPARE(w.data.records.size(), 1);
    QCOMPARE(w.data.nTrials, trials);
    QCOMPARE(adapted(w), value);
    QCOMPARE(w.intervalIndex, 2);
}

void TestTrialFlow::tracksOnThePanel_data()
{
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<double>("start"); // 0: the run's own start value
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QStringList>("fields"); // depth field, or difference and carrier fields
    // A right answer lowers the value by 2 dB, a factor of 0.7943, and a wrong one raises it by 4
    // dB, a factor of 1.5849. So 0.5 goes to 0.3972 and 0.3155, and the wrong answer returns it to
    // 0.5.
    QTest::newRow("depth from 50 %: c c i")
        << 1 << 0.0 << "cci" << QVector<double>{0.39716412, 0.31547867, 0.5}
        << QStringList{"39.7164", "31.5479", "50.0000"};
    // The fields are in Hz against the 1000 Hz standard: a difference of 0.0397164 shows as
    // 39.7164, and the carrier as 1000 - 39.72 = 960.28.
    QTest::newRow("frequency from 5 %: c")
        << 0 << 0.0 << "c" << QVector<double>{0.039716412} << QStringList{"39.7164 960.28"};
    QTest::newRow("depth 0.9 wrong: capped at 1")
        << 1 << 0.9 << "i" << QVector<double>{1.0} << QStringList{"100.0000"};
    // 0.7 x 1.5849 would be 1.109, putting the carrier below zero. The cap of 0.9999 leaves it at
    // 0.10 Hz.
    QTest::newRow("difference 0.7 wrong: capped at 0.9999")
        << 0 << 0.7 << "i" << QVector<double>{0.9999} << QStringList{"999.9000 0.10"};
}

void TestTrialFlow::tracksOnThePanel()
{
    QFETCH(int, mainParameter);
    QFETCH(double, start);
    QFETCH(QString, answers);
    QFETCH(QVector<double>, values);
    QFETCH(QStringList, fields);
    MainWindow w;
    prepare(w, mainParameter);
    QCOMPARE(w.data.mainParameter, mainParameter);
    const double first = start > 0 ? start : adapted(w);
    // Written after prepare(), when the first trial has already begun, so the first answer has to
    // record and move this value instead of the run's own start.
    if (start > 0)
        (mainParameter == 1 ? w.data.md[1] : w.data.fd[1]) = start;

    for (int i = 0; i < answers.size(); ++i) {
        answer(w, answers[i] == 'c');
        // The expected values are given to eight digits, so they are compared with a tolerance of
        // 1e-5 rather than with QCOMPARE.
        QVERIFY2(near(adapted(w), values[i], 1e-5),
                 qPrintable(QString("after answer %1: %2, expected %3 (relative tolerance 1e-5)")
                                .arg(i + 1)
                                .arg(adapted(w), 0, 'g', 8)
                                .arg(values[i], 0, 'g', 8)));
        const QString shown = mainParameter == 1
                                  ? w.lineEditMdDev->text()
                                  : w.lineEditFdDev->text() + " " + w.lineEditCfDev->text();
        QCOMPARE(shown, fields[i]);
    }
    // The records hold the value presented, as a fraction, before the move.
    QCOMPARE(w.data.records.size(), answers.size());
    QCOMPARE(w.data.records[0].parameterValue, first);
    // The deviant's carrier has to follow its difference: with fd[1] at 0.0397164, cf[1] is
    // 0.9602836 of the standard's carrier.
    if (mainParameter == 0)
        QVERIFY2(near(w.data.cf[1], (1 - w.data.fd[1]) * w.data.cf[0], 1e-12),
                 qPrintable(QString("cf[1] = %1").arg(w.data.cf[1])));
}

void TestTrialFlow::runEndsAtLastReversal()
{
    MainWindow w;
    prepare(w, 1, 4, 2);
    QSignalSpy done(&w, &MainWindow::doneDataCollection);
    // c i c c i c: reversals at answers 2, 3, 5 and 6.
    const QString answers = "cicci";
    for (QChar a : answers)
        answer(w, a == 'c');
    QCOMPARE(w.data.reversalCount, 3);
    QCOMPARE(done.count(), 0);
    // Taken before the final answer, because the answer that completes the last reversal must
    // neither draw a new position nor move the track or its field.
    const int position = w.data.stimPosition;
    const double value = w.data.md[1];
    const QString field = w.lineEditMdDev->text();
    answer(w, true);

    QCOMPARE(done.count(), 1);
    QCOMPARE(w.data.reversalCount, 4);
    QVERIFY2(!w.trialSound->player(), "no trial may start after the last reversal");
    QCOMPARE(w.data.stimPosition, position);
    QCOMPARE(w.data.md[1], value);
    QCOMPARE(w.lineEditMdDev->text(), field);

    // Four reversals with two to calculate: the threshold is the mean of the last two, at indices
    // 2 and 3.
    const double expected = (w.data.reversalValues[2] + w.data.reversalValues[3]) / 2;
    QVERIFY2(near(w.data.threshold, expected, 1e-12),
             qPrintable(QString("threshold %1, expected %2").arg(w.data.threshold).arg(expected)));
    // The reaction time is averaged over all six answers, not just those at reversals.
    double rt = 0;
    for (const Record &r : w.data.records)
        rt += r.reactionTime;
    rt /= w.data.records.size();
    const QList<QVariant> args = done.takeFirst();
    QCOMPARE(args[0].toDouble(), w.data.threshold);
    QCOMPARE(args[1].toDouble(), rt);
    QCOMPARE(args[2].toInt(), 1);
    QCOMPARE(args[3].toDouble(), 1000.0);
}

void TestTrialFlow::saveOnlyWhenTicked_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("save data ticked") << true;
    QTest::newRow("save data cleared") << false;
}

void TestTrialFlow::saveOnlyWhenTicked()
{
    QFETCH(bool, save);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MainWindow w;
    prepare(w, 1, 1, 1);
    w.data.saveDataToFile = save;
    const QString path = dir.filePath("run.txt");
    // It has to be in place before the second answer, since the save dialog opens within that
    // call.
    FileDialogAnswer dialogs({path});
    bool dialogBeforeSignal = false;
    // The lambda runs while the signal is being emitted, so it sees whether a dialog had already
    // been answered at that moment.
    connect(&w, &MainWindow::doneDataCollection, this,
            [&] { dialogBeforeSignal = !dialogs.seen().isEmpty(); });
    answer(w, true);
    answer(w, false);

    QCOMPARE(w.data.reversalCount, 1);
    QVERIFY2(!dialogBeforeSignal, "the result goes to the listener before the dialog opens");
    QCOMPARE(dialogs.seen().size(), save ? 1 : 0);
    QCOMPARE(QFileInfo::exists(path), save);
}

void TestTrialFlow::nothingToAverageGivesZero()
{
    MainWindow w;
    prepare(w, 1, 2, 1);
    QSignalSpy done(&w, &MainWindow::doneDataCollection);
    // Called with no records, where a plain mean would be 0 / 0. The spy is already listening, so
    // the single signal counted at the end also shows that this call emits none.
    w.computeResults();
    QCOMPARE(w.data.reactionTime, 0.0);

    // The panel refuses 0 reversals to calculate; the computation must not
    // divide by it anyway.
    w.data.nReversalsToCalc = 0;
    // The answers turn at the second and the third, which are the two reversals that end this run.
    for (QChar a : QString("cic"))
        answer(w, a == 'c');
    QCOMPARE(done.count(), 1);
    const double threshold = done.takeFirst()[0].toDouble();
    QVERIFY2(threshold == 0.0, qPrintable(QString("threshold %1, expected 0").arg(threshold)));
    QVERIFY(std::isfinite(w.data.reactionTime));
}

void TestTrialFlow::runBeyondStepTable()
{
    MainWindow w;
    prepare(w, 1, 30, 8);
    // Fewer slots than reversals must not be written past.
    w.data.reversalValues.resize(14);
    // A wrong answer moves further than a right one early in a run, so alternating answers climb.
    // Starting at 0.05 leaves room below the cap of 1.
    w.data.md[1] = 0.05;
    QSignalSpy done(&w, &MainWindow::doneDataCollection);
    answer(w, true);
    // The loop starts with a wrong answer and alternates, so each answer after the first right one
    // is a reversal: 30 reversals take 31 records. It stops early if the run ends.
    for (int i = 0; i < 30 && done.isEmpty(); ++i)
        answer(w, i % 2 == 1);

    QCOMPARE(done.count(), 1);
    QCOMPARE(w.data.reversalCount, 30);
    QCOMPARE(w.data.records.size(), 31);
    QVERIFY(w.data.reversalValues.size() >= 30);
    const double expected = thresholdEstimate(w.data.reversalValues, 30, 8);
    double sum = 0;
    // Reversal k, counted from 0, falls on record k + 1, because the first answer is no reversal.
    // The last 8 of 30 are k = 22 to 29, so records 23 to 30.
    for (int k = 22; k < 30; ++k)
        sum += w.data.records[k + 1].parameterValue;
    QVERIFY2(near(expected, sum / 8, 1e-12) && near(w.data.threshold, sum / 8, 1e-12),
             qPrintable(QString("threshold %1, mean of the last 8 reversal values %2")
                            .arg(w.data.threshold)
                            .arg(sum / 8)));
}

void TestTrialFlow::answersWhenNoneIsDue_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<int>("response");
    QTest::newRow("2 while the intervals play") << "playing" << 2;
    QTest::newRow("3 a second time in one answer window") << "answered" << 3;
    QTest::newRow("2 after the run") << "finished" << 2;
    QTest::newRow("ready while the intervals play") << "playing" << 0;
    QTest::newRow("ready after the run") << "finished" << 0;
}

void TestTrialFlow::answersWhenNoneIsDue()
{
    QFETCH(QString, when);
    QFETCH(int, response);
    MainWindow w;
    prepare(w, 1, 2, 1);
    answer(w, true); // trial 2 now plays
    if (when == "answered") {
        // The one answer this window allows is used up here, so the response under test is a
        // second one.
        w.endPresentation();
        respond(w, w.data.stimPosition);
    } else if (when == "finished") {
        answer(w, false);
        answer(w, true);
        QCOMPARE(w.data.reversalCount, 2);
    }
    const int records = w.data.records.size();
    const int trials = w.data.nTrials;
    const int position = w.data.stimPosition;
    const double value = adapted(w);
    // A new trial would set this to 0, so a 1 that survives shows that none was started.
    w.intervalIndex = 1;
    ModalAnswer boxes;
    // Sent twice, because a dropped response must not leave the window ready to accept the next
    // one either.
    respond(w, response);
    respond(w, response);
    QCOMPARE(w.data.records.size(), records);
    QCOMPARE(w.data.nTrials, trials);
    QCOMPARE(w.data.stimPosition, position);
    QCOMPARE(adapted(w), value);
    QCOMPARE(w.intervalIndex, 1);
    // Unlike an invalid number, a valid one at the wrong moment is dropped without a warning.
    QVERIFY(boxes.seen().isEmpty());
}

// The shared source decides both the deviant's positions and the noise: the
// same seed plays the same run, another seed another.
void TestTrialFlow::seedDecidesPositionsAndNoise()
{
    const auto run = [](quint32 seed) {
        // Seeded before the window exists, so whatever the window draws while it is built and
        // prepared comes from this seed too.
        seedRandom(seed);
        MainWindow w;
        prepare(w, 1, 14, 8, false); // noise carrier by default
        QVector<int> positions;
        for (int i = 0; i < 24; ++i) {
            w.genRandomSequence();
            positions.append(w.data.stimPosition);
        }
        return qMakePair(positions, w.wavStd);
    };
    const auto a = run(20261218);
    const auto b = run(20261218);
    const auto c = run(7);
    QCOMPARE(randomSeed(), quint32(7));
    QCOMPARE(a.first, b.first);
    QCOMPARE(a.second, b.second);
    QVERIFY(a.first != c.first);
    // The dot product over the root of the two energies gives 1 for identical noise and about 0
    // for unrelated noise. For n independent samples the spread is about 1 / sqrt(n), or 0.01 for
    // 10000, well within 0.05.
    double dot = 0, aa = 0, cc = 0;
    for (int i = 0; i < a.second.size(); ++i) {
        dot += a.second[i] * c.second[i];
        aa += a.second[i] * a.second[i];
        cc += c.second[i] * c.second[i];
    }
    const double correlation = dot / std::sqrt(aa * cc);
    QVERIFY2(std::abs(correlation) < 0.05,
             qPrintable(QString("noise of two seeds correlates %1 (limit 0.05)").arg(correlation)));
}

FDMD_TEST_MAIN(TestTrialFlow)
#include "tst_trialflow.moc"
