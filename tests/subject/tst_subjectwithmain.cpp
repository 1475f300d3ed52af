#include "listeneroptions.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "soundserver.h"
#include "subjectwindow.h"
#include "testmain.h"
#include "trialplayer.h"
#include "trialsound.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// The listener window as the main window's "Go" creates it: operable while
// the main window is locked, and only the newest one listening.
class TestSubjectWithMain : public QObject
{
    Q_OBJECT

private slots:
    void operableWhileMainWindowDisabled();
    void onlyNewestWindowAnswers();
};

void TestSubjectWithMain::operableWhileMainWindowDisabled()
{
    SKIP_WITHOUT_SOUND_SERVER();
    ModalAnswer box;
    MainWindow w;
    w.show();
    // The listener's instructions, typed on the Options tab, open with it.
    w.listenerOptions->lineEditInstructions->setText("  Press the interval that differs.  ");
    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    QTest::mouseClick(w.pushButtonGo, Qt::LeftButton);
    QVERIFY(box.seen().isEmpty());
    QVERIFY(!w.isEnabled());
    SubjectWindow *s = w.subjectWindow;
    QVERIFY(s);
    QVERIFY(QTest::qWaitForWindowExposed(s));
    QCOMPARE(w.data.instructions, QString("Press the interval that differs."));
    QVERIFY(s->labelInstructions->isVisible());
    QCOMPARE(s->labelInstructions->text(), w.data.instructions);
    QVERIFY(s->isEnabled());
    QVERIFY(s->pushButtonIAmReady->isEnabled());

    QSignalSpy responded(s, SIGNAL(subjectResponded(int)));
    QTest::mouseClick(s->pushButtonIAmReady, Qt::LeftButton);
    QCOMPARE(responded.count(), 1);
    w.trialSound->player()->stop(); // the trial's sound itself is not under test here

    // The four intervals and the answer window reach it through soundPlaying.
    for (int i : {1, 2, 3, 4, -1})
        emit w.soundPlaying(i);
    QVERIFY(s->isEnabled());
    QVERIFY(s->pushButtonChoice2->isEnabled());
    QTest::mouseClick(s->pushButtonChoice2, Qt::LeftButton);
    QCOMPARE(responded.count(), 2);
    QCOMPARE(responded.at(1).at(0).toInt(), 2);
    if (w.trialSound->player())
        w.trialSound->player()->stop();
}

void TestSubjectWithMain::onlyNewestWindowAnswers()
{
    SKIP_WITHOUT_SOUND_SERVER();
    ModalAnswer box(QMessageBox::Yes);
    MainWindow w;
    w.show();
    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    QTest::mouseClick(w.pushButtonGo, Qt::LeftButton);
    SubjectWindow *first = w.subjectWindow;
    QVERIFY(first);
    first->close(); // confirmed with Yes: the main window is usable again
    QVERIFY(w.isEnabled());
    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    QTest::mouseClick(w.pushButtonGo, Qt::LeftButton);
    SubjectWindow *second = w.subjectWindow;
    QVERIFY(second && second != first);

    QSignalSpy firstResponded(first, SIGNAL(subjectResponded(int)));
    emit w.soundPlaying(1);
    QCOMPARE(second->pushButtonChoice1->styleSheet().isEmpty(), false);
    QVERIFY(first->pushButtonChoice1->styleSheet().isEmpty());
    emit w.doneDataCollection(0.1, 500, 1, 1000);
    QVERIFY(second->pushButtonDone->isVisible());
    QVERIFY(first->labelThreshold->text() == "Threshold = ");
}

FDMD_TEST_MAIN(TestSubjectWithMain)
#include "tst_subjectwithmain.moc"
