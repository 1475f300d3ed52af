#include "filedialoganswer.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "resultsfile.h"
#include "runstatus.h"
#include "subjectwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// A whole run through the real program and the sound server: "View", "Go",
// "I am ready", and a simulated listener who answers in the listener window
// after every trial, until the threshold is shown and the file is written.
class TestRun : public QObject
{
    Q_OBJECT
private slots:
    void wholeRun();
};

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

    QCOMPARE(shownThreshold,
             "Modulation Threshold = " + QString::number(threshold * 100, 'g', 6) +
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
    // The experimenter followed the run under the charts.
    QCOMPARE(w.runStatus->progress(),
             QString("Threshold %1 % (mean of the last 2 reversals) · mean reaction time %2 ms")
                 .arg(threshold * 100, 0, 'f', 1)
                 .arg(qRound64(rt)));
}

QTEST_MAIN(TestRun)
#include "tst_run.moc"
