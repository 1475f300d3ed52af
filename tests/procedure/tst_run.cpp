#include "description.h"
#include "filedialoganswer.h"
#include "journal.h"
#include "journalfiles.h"
#include "listeneroptions.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "playbackchecker.h"
#include "resultsfile.h"
#include "runjournal.h"
#include "runstatus.h"
#include "subjectwindow.h"
#include "testmain.h"
#include "trackoptions.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>

// A whole run through the real program and the sound server: "View", "Go",
// "I am ready", and a simulated listener who answers in the listener window
// after every trial, until the threshold is shown and the file is written.
class TestRun : public QObject
{
    Q_OBJECT
private slots:
    void wholeRun();
    void secondRunKeepsTheFirst();
    void unsavedRunSavedLater();
    void resultShownToListener_data();
    void resultShownToListener();
    void trackRuleAndTrialLimit();
};

namespace {
// Short sounds and four reversals; the results go to `folder`.
void setUpShortRun(MainWindow &w, const QString &folder, bool save)
{
    w.lineEditDurStd->setText("50");
    w.lineEditDurDev->setText("50");
    w.lineEditSilentInterval->setText("50");
    w.lineEditNReversals->setText("4");
    w.lineEditNReversalsToCalc->setText("2");
    w.lineEditFilePath->setText(folder);
    w.checkBoxSaveData->setChecked(save);
}

// "Go" and a whole run, the listener hearing depths above 30 %; then "Done"
// and its confirmation. The progress lines shown during the run are added
// to *progress when given. False when the run did not end.
bool playRun(MainWindow &w, QStringList *progress = nullptr,
             const std::function<void(SubjectWindow *)> &atEnd = {})
{
    w.pushButtonView->click();
    w.pushButtonGo->click();
    SubjectWindow *s = w.subjectWindow;
    if (!s)
        return false;
    const auto c = QObject::connect(&w, &MainWindow::soundPlaying, &w, [&w, s, progress](int i) {
        if (i == 1 && progress)
            progress->append(w.runStatus->progress());
        if (i != -1)
            return;
        const int choice = w.data.md[1] > 0.3 ? w.data.stimPosition : 5 - w.data.stimPosition;
        QTimer::singleShot(0, s, [s, choice] {
            (choice == 2 ? s->pushButtonChoice2 : s->pushButtonChoice3)->click();
        });
    });
    QSignalSpy done(&w, &MainWindow::doneDataCollection);
    s->pushButtonIAmReady->click();
    const bool ended = QTest::qWaitFor([&] { return done.count() == 1; }, 30000);
    QObject::disconnect(c);
    if (atEnd)
        atEnd(s);
    ModalAnswer yes(QMessageBox::Yes);
    s->pushButtonDone->click();
    return ended && !s->isVisible();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QJsonObject description(const QString &resultsPath)
{
    return QJsonDocument::fromJson(readAll(descriptionPath(resultsPath))).object();
}
} // namespace

void TestRun::wholeRun()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("results/run.txt");

    MainWindow w;
    w.show();
    // Short stimuli and pauses and few reversals, so the run takes seconds.
    w.lineEditDurStd->setText("50");
    w.lineEditDurDev->setText("50");
    w.lineEditSilentInterval->setText("50");
    w.lineEditNReversals->setText("4");
    w.lineEditNReversalsToCalc->setText("2");
    w.checkBoxSaveData->setChecked(true);
    w.pushButtonView->click();
    w.pushButtonGo->click();
    SubjectWindow *s = w.subjectWindow;
    QVERIFY(s);
    QVERIFY2(s->pushButtonIAmReady && s->pushButtonChoice2 && s->pushButtonChoice3 &&
                 s->pushButtonDone && s->labelThreshold,
             "the listener window has no buttons");
    QVERIFY(!w.isEnabled());

    // The listener hears the deviant when its depth is above 30 %: from 50 %
    // the track goes c c c i c c c i c, with reversals at 25.1, 39.7, 28.1 and
    // 35.4 %.
    int trialsSeen = 0;
    QStringList problems;
    connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
        if (index != -1)
            return;
        ++trialsSeen;
        const int deviant = w.data.stimPosition;
        const bool heard = w.data.md[1] > 0.3;
        const int choice = heard ? deviant : 5 - deviant;
        QTimer::singleShot(0, s, [&, s, choice] {
            QPushButton *b = choice == 2 ? s->pushButtonChoice2 : s->pushButtonChoice3;
            if (!b->isEnabled())
                problems << QString("button %1 not enabled after the trial").arg(choice);
            b->click();
        });
    });
    QSignalSpy done(&w, &MainWindow::doneDataCollection);
    FileDialogAnswer dialogs({path});

    s->pushButtonIAmReady->click();
    QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, 30000);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    // The listener's late keys reach no dialog: none opens while their
    // window is open, and the name the dialog proposes is the panel's.
    QTest::keyClick(s, Qt::Key_2);
    QTest::keyClick(s, Qt::Key_3);
    QTest::qWait(300);
    QVERIFY(s->isVisible());
    QVERIFY(s->labelThreshold->isVisible());
    const QString shownThreshold = s->labelThreshold->text();
    QVERIFY2(dialogs.seen().isEmpty(), "a save dialog opened while the listener window was open");
    QVERIFY(!QFileInfo::exists(path));
    // "Done" and a confirmed close give the main window back, and the save
    // dialog opens on it.
    {
        ModalAnswer boxes(QMessageBox::Yes);
        s->pushButtonDone->click();
        QVERIFY(!s->isVisible());
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 5000);
    QVERIFY(w.isEnabled());
    QCOMPARE(dialogs.seen()[0].proposed,
             w.lineEditFilePath->text() + "/" + w.lineEditFileName->text());

    const Data &d = w.data;
    QCOMPARE(trialsSeen, 9);
    QCOMPARE(d.records.size(), 9);
    QCOMPARE(d.reversalCount, 4);
    const QVector<double> expectedReversals{0.25059362, 0.39716412, 0.28117066, 0.35397289};
    for (int k = 0; k < 4; ++k)
        QVERIFY2(std::abs(d.reversalValues[k] / expectedReversals[k] - 1) < 1e-6,
                 qPrintable(QString("reversal %1 at %2, expected %3 (relative tolerance 1e-6)")
                                .arg(k + 1)
                                .arg(d.reversalValues[k], 0, 'g', 9)
                                .arg(expectedReversals[k], 0, 'g', 9)));
    const double threshold = (d.reversalValues[2] + d.reversalValues[3]) / 2;
    QCOMPARE(d.threshold, threshold);
    double rt = 0;
    for (const Record &r : d.records) {
        QVERIFY2(r.reactionTime >= 0 && r.reactionTime < 5000,
                 qPrintable(QString("reaction time %1 ms").arg(r.reactionTime)));
        rt += r.reactionTime;
    }
    rt /= d.records.size();
    QCOMPARE(d.reactionTime, rt);

    QCOMPARE(shownThreshold, "Modulation Threshold = " + QString::number(threshold * 100, 'g', 6) +
                                 " %,   Reaction Time = " + QString::number(rt, 'g', 6) + " ms");

    QCOMPARE(dialogs.seen().size(), 1);
    QVERIFY2(dialogs.seen()[0].enabled, "the save dialog must be usable");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes, resultsText(d.records, 1, 1000.0));
    QCOMPARE(bytes.count("\r\n"), 10);
    QVERIFY(bytes.startsWith("modulation depth (%)\t"));
    QVERIFY(bytes.contains("\r\n50.000000\t"));
    // The experimenter followed the run under the charts, with the trials
    // checked by then (each as built).
    const QString result =
        QString("Threshold %1 % (mean of the last 2 reversals) · mean reaction time %2 ms "
                "(median %3 ms)")
            .arg(threshold * 100, 0, 'f', 1)
            .arg(qRound64(rt))
            .arg(qRound64(medianReactionTime(d.records)));
    const QString line = w.runStatus->progress();
    QVERIFY2(line.startsWith(result), qPrintable(line));
    const QRegularExpressionMatch checked =
        QRegularExpression("^; played as built: (\\d+) of \\1$").match(line.mid(result.size()));
    QVERIFY2(line == result || checked.hasMatch(), qPrintable(line));
    // Every trial checked, the last one too, although the run ended at its
    // answer, before its recording was due.
    QTRY_COMPARE_WITH_TIMEOUT(w.playbackChecker->trialsChecked(), int(d.records.size()), 3000);
    QCOMPARE(w.playbackChecker->playedAsBuilt(), int(d.records.size()));
}

// Two runs of the same subject and session: the second is offered a name of
// its own, and both runs' files stay.
void TestRun::secondRunKeepsTheFirst()
{
    QTemporaryDir dir;
    MainWindow w;
    w.runJournal->setFolder(dir.filePath("journal"));
    w.show();
    setUpShortRun(w, dir.path(), true);
    const QString first = dir.filePath("SUB001_test001_noise_modulation depth.txt");
    const QString second = dir.filePath("SUB001_test001_noise_modulation depth_2.txt");
    FileDialogAnswer dialogs({first, second});
    QStringList progress;
    QVERIFY(playRun(w, &progress));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(first), 5000);
    const QByteArray firstBytes = readAll(first);
    QCOMPARE(firstBytes, resultsText(w.data.records, 1, 1000.0));
    // The first trial's line, and one of a later trial that was reached
    // after a correct answer (50 % down 2 dB).
    QCOMPARE(progress.value(0), QString("Trial 1 · reversals 0 of 4 · deviant 50.0 %"));
    QCOMPARE(progress.value(1), QString("Trial 2 · reversals 0 of 4 · deviant 39.7 %"));
    QCOMPARE(progress.size(), w.data.records.size());

    QVERIFY(playRun(w));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(second), 5000);
    QCOMPARE(dialogs.seen().size(), 2);
    QCOMPARE(dialogs.seen()[1].proposed, second);
    QCOMPARE(readAll(first), firstBytes);
    QVERIFY(QFileInfo::exists(descriptionPath(first)));
    QVERIFY(QFileInfo::exists(descriptionPath(second)));
}

// "Save data to file" unticked: the finished run is kept for "Save run…"
// with its journal, until the next run starts.
void TestRun::unsavedRunSavedLater()
{
    QTemporaryDir dir;
    const QString journals = dir.filePath("journal");
    MainWindow w;
    w.runJournal->setFolder(journals);
    w.show();
    setUpShortRun(w, dir.path(), false);
    FileDialogAnswer dialogs;
    QVERIFY(playRun(w));
    QTRY_VERIFY(w.runStatus->labelUnsaved->isVisible());
    QVERIFY(dialogs.seen().isEmpty());
    QCOMPARE(w.runStatus->labelUnsaved->text(), QString("This run was not saved."));
    QCOMPARE(w.runStatus->pushButtonSaveRun->text(), QString("Save run…"));
    QCOMPARE(listJournals(journals).size(), 1);
    const QVector<Record> records = w.data.records;

    const QString path = dir.filePath("later.txt");
    dialogs.setAnswers({path});
    w.runStatus->pushButtonSaveRun->click();
    QCOMPARE(readAll(path), resultsText(records, 1, 1000.0));
    QCOMPARE(description(path).value("completed").toBool(), true);
    QVERIFY(!w.runStatus->labelUnsaved->isVisible());
    QVERIFY(listJournals(journals).isEmpty());

    // Left unsaved again, it goes once the next run has started.
    QVERIFY(playRun(w));
    QTRY_VERIFY(w.runStatus->hasUnsaved());
    QCOMPARE(listJournals(journals).size(), 1);
    const QString kept = listJournals(journals)[0];
    w.pushButtonView->click();
    w.pushButtonGo->click();
    QVERIFY(w.subjectWindow);
    QVERIFY(w.runStatus->hasUnsaved()); // "Go" alone starts no run
    w.subjectWindow->pushButtonIAmReady->click();
    QVERIFY(!w.runStatus->hasUnsaved());
    QVERIFY(!w.runStatus->labelUnsaved->isVisible());
    QVERIFY(!QFileInfo::exists(kept));
    ModalAnswer yes(QMessageBox::Yes);
    w.subjectWindow->close();
}

void TestRun::resultShownToListener_data()
{
    QTest::addColumn<bool>("show");
    QTest::newRow("shown (the default)") << true;
    QTest::newRow("hidden") << false;
}

// "Show the result to the listener" unticked: the listener reads "Done."
// only; the experimenter still reads the threshold under the charts.
void TestRun::resultShownToListener()
{
    QFETCH(bool, show);
    QTemporaryDir dir;
    MainWindow w;
    w.runJournal->setFolder(dir.filePath("journal"));
    w.show();
    setUpShortRun(w, dir.path(), false);
    QVERIFY(w.listenerOptions->checkBoxShowResult->isChecked());
    QCOMPARE(w.listenerOptions->checkBoxShowResult->text(),
             QString("Show the result to the listener"));
    w.listenerOptions->checkBoxShowResult->setChecked(show);
    QString shown;
    QVERIFY(playRun(w, nullptr, [&](SubjectWindow *s) { shown = s->labelThreshold->text(); }));
    if (show)
        QVERIFY2(shown.startsWith("Modulation Threshold = "), qPrintable(shown));
    else
        QCOMPARE(shown, QString("Done."));
    QVERIFY2(w.runStatus->progress().startsWith("Threshold "), qPrintable(w.runStatus->progress()));
    QCOMPARE(w.data.showResult, show);
}

// A 75 % target (one step down, three up) and a limit of 30 trials, set on
// the "Options" tab: the track moves by the rule, the run ends as completed
// after 30 trials, and its description holds the rule and the analysis.
void TestRun::trackRuleAndTrialLimit()
{
    QTemporaryDir dir;
    MainWindow w;
    w.runJournal->setFolder(dir.filePath("journal"));
    w.show();
    setUpShortRun(w, dir.path(), true);
    w.lineEditNReversals->setText("20");
    w.lineEditNReversalsToCalc->setText("6");
    w.trackOptions->lineEditTarget->setText("75");
    w.trackOptions->lineEditTrialLimit->setText("30");
    const QString path = dir.filePath("track.txt");
    FileDialogAnswer dialogs({path});
    QVERIFY(playRun(w));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 5000);

    const Data &d = w.data;
    QCOMPARE(d.records.size(), 30);
    QVERIFY(d.reversalCount < 20);
    QCOMPARE(readAll(path), resultsText(d.records, 1, 1000.0));
    // Down 2 dB (1 dB from the second reversal) after a correct answer, up
    // three times that after a wrong one, below the 100 % cap.
    for (int i = 1; i < d.records.size(); ++i) {
        const double db =
            20 * std::log10(d.records[i].parameterValue / d.records[i - 1].parameterValue);
        const bool correct = d.records[i - 1].correctness;
        const bool allowed = correct ? (std::abs(db + 2) < 1e-9 || std::abs(db + 1) < 1e-9)
                                     : (std::abs(db - 6) < 1e-9 || std::abs(db - 3) < 1e-9 ||
                                        d.records[i].parameterValue == 1.0);
        QVERIFY2(allowed, qPrintable(QString("trial %1: a step of %2 dB after a%3 answer")
                                         .arg(i + 1)
                                         .arg(db)
                                         .arg(correct ? " correct" : " wrong")));
    }

    const QJsonObject desc = description(path);
    QCOMPARE(desc["completed"].toBool(), true);
    const QJsonObject track = desc["settings"]["track"].toObject();
    QCOMPARE(track["targetPercent"].toDouble(), 75.0);
    QCOMPARE(track["stepDownDb"].toDouble(), 2.0);
    QCOMPARE(track["stepDownFineDb"].toDouble(), 1.0);
    QCOMPARE(track["trialLimit"].toInt(), 30);
    const QJsonObject a = desc["analysis"].toObject();
    QCOMPARE(a["stoppedByTrialLimit"].toBool(), true);
    QCOMPARE(a["reversalsUsed"].toInt(), std::min(6, d.reversalCount));
    QCOMPARE(a["reversalsCapped"].toInt(), 0);
    QCOMPARE(a["reversalMean"].toDouble(), desc["threshold"].toDouble());
    const QJsonObject bias = a["intervalBias"].toObject();
    QCOMPARE(bias["trialsDeviantIn2"].toInt() + bias["trialsDeviantIn3"].toInt(), 30);
    if (a["fit"].isObject()) {
        const QJsonObject fit = a["fit"].toObject();
        QVERIFY(fit["ciLow"].toDouble() <= fit["threshold"].toDouble());
        QVERIFY(fit["threshold"].toDouble() <= fit["ciHigh"].toDouble());
        QCOMPARE(fit["trials"].toInt(), 30);
        QVERIFY(fit["resamples"].toInt() >= 1000);
    } else {
        QVERIFY(a["fit"].isNull());
        QVERIFY2(!a["fitProblem"].toString().isEmpty(), "no fit and no reason");
    }
    // The experimenter reads the same under the run's result.
    QVERIFY(w.runStatus->labelAnalysis->isVisible());
    QVERIFY2(w.runStatus->labelAnalysis->text().contains("stopped after 30 trials"),
             qPrintable(w.runStatus->labelAnalysis->text()));
}

FDMD_TEST_MAIN(TestRun)
#include "tst_run.moc"
