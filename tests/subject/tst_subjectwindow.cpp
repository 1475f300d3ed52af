#include "geometry.h"
#include "modalanswer.h"
#include "subjectwindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kSpent = " QPushButton {background-color: rgb(190, 190, 190); border: none;} ";
const QString kPlaying =
    " QPushButton {background-color: rgb(0, 255, 0); border: 1px solid rgb(180, 180, 180);} ";
const QString kPlayed =
    " QPushButton {background-color: rgb(240, 240, 240); border: 1px solid rgb(180, 180, 180);} ";
const QString kAnswerable =
    "QPushButton:hover {background-color: rgb(0, 255, 255); border: 1px solid blue;}";

QString lookName(const QString &sheet)
{
    if (sheet.isEmpty())
        return "default";
    if (sheet == kSpent)
        return "spent";
    if (sheet == kPlaying)
        return "playing";
    if (sheet == kPlayed)
        return "played";
    if (sheet == kAnswerable)
        return "answerable";
    return "other: " + sheet;
}

QList<QPushButton *> numbers(SubjectWindow &w)
{
    return {w.pushButtonChoice1, w.pushButtonChoice2, w.pushButtonChoice3, w.pushButtonChoice4};
}
} // namespace

class TestSubjectWindow : public QObject
{
    Q_OBJECT

private slots:
    void startsReadyAndCentred();
    void geometryExample();
    void iAmReadyEmitsZeroOnce();
    void buttonStatesThroughTrials_data();
    void buttonStatesThroughTrials();
    void oneAnswerPerTrial_data();
    void oneAnswerPerTrial();
    void resultText_data();
    void resultText();
    void readyAgainAfterFailedSound();
    void closeConfirmation_data();
    void closeConfirmation();
};

void TestSubjectWindow::startsReadyAndCentred()
{
    SubjectWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QString("Ondrel Lab | Frequency Discrimination and Modulation "
                                      "Detection (v062) | Subject Window"));
    QVERIFY(w.pushButtonIAmReady->isVisible());
    QVERIFY(w.pushButtonIAmReady->isEnabled());
    for (QPushButton *b : numbers(w))
        QVERIFY2(!b->isVisible(), qPrintable(b->text()));
    QVERIFY(!w.pushButtonDone->isVisible());
    QVERIFY(!w.labelThreshold->isVisible());
    const QSize available = QGuiApplication::primaryScreen()->availableSize();
    QCOMPARE(w.geometry(), windowGeometry(available, true, 0.55, 0.3, QPoint()));
}

void TestSubjectWindow::geometryExample()
{
    // 55 % by 30 % of 1920 x 1050, centred from the screen's top-left corner.
    QCOMPARE(windowGeometry(QSize(1920, 1050), true, 0.55, 0.3, QPoint()),
             QRect(432, 367, 1056, 315));
}

void TestSubjectWindow::iAmReadyEmitsZeroOnce()
{
    SubjectWindow w;
    w.show();
    QSignalSpy responded(&w, SIGNAL(subjectResponded(int)));
    QTest::mouseClick(w.pushButtonIAmReady, Qt::LeftButton);
    QTest::mouseClick(w.pushButtonIAmReady, Qt::LeftButton);
    QCOMPARE(responded.count(), 1);
    QCOMPARE(responded.at(0).at(0).toInt(), 0);
    QVERIFY(!w.pushButtonIAmReady->isVisible());
    QVERIFY(!w.isEnabled());
    for (QPushButton *b : numbers(w)) {
        QVERIFY2(b->isVisible() && !b->isEnabled(), qPrintable(b->text()));
    }
    // Later trials never bring it back.
    w.updateSubjectWindow(-1);
    w.finishExperiment(0.1, 500, 1, 1000);
    QVERIFY(!w.pushButtonIAmReady->isVisible());
}

// After "I am ready", the window is fed the `indices` in order; then the
// window's and buttons' enabled states and the buttons' looks are checked.
void TestSubjectWindow::buttonStatesThroughTrials_data()
{
    QTest::addColumn<QVector<int>>("indices");
    QTest::addColumn<bool>("windowEnabled");
    QTest::addColumn<QString>("enabled"); // buttons 1..4, 1 = enabled
    QTest::addColumn<QStringList>("looks");

    const QVector<int> trial{1, 2, 3, 4, -1};
    QTest::newRow("1") << QVector<int>{1} << false << "0000"
                       << QStringList{"playing", "default", "default", "default"};
    QTest::newRow("2") << trial.mid(0, 2) << false << "0000"
                       << QStringList{"spent", "playing", "default", "default"};
    QTest::newRow("3") << trial.mid(0, 3) << false << "0000"
                       << QStringList{"spent", "played", "playing", "default"};
    QTest::newRow("4") << trial.mid(0, 4) << false << "0000"
                       << QStringList{"spent", "played", "played", "playing"};
    QTest::newRow("-1") << trial << true << "0110"
                        << QStringList{"spent", "answerable", "answerable", "spent"};
    QTest::newRow("second trial, 1") << trial + QVector<int>{1} << false << "0000"
                                     << QStringList{"playing", "answerable", "answerable", "spent"};
    QTest::newRow("0 after -1") << trial + QVector<int>{0} << false << "0000"
                                << QStringList{"spent", "answerable", "answerable", "spent"};
    QTest::newRow("7 after -1") << trial + QVector<int>{7} << false << "0000"
                                << QStringList{"spent", "answerable", "answerable", "spent"};
}

void TestSubjectWindow::buttonStatesThroughTrials()
{
    QFETCH(QVector<int>, indices);
    QFETCH(bool, windowEnabled);
    QFETCH(QString, enabled);
    QFETCH(QStringList, looks);

    SubjectWindow w;
    w.show();
    QTest::mouseClick(w.pushButtonIAmReady, Qt::LeftButton);
    for (int index : indices)
        w.updateSubjectWindow(index);

    QCOMPARE(w.isEnabled(), windowEnabled);
    const QList<QPushButton *> b = numbers(w);
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(b[i]->isVisible(), qPrintable(b[i]->text()));
        QCOMPARE(b[i]->isEnabled(), enabled[i] == '1');
        QCOMPARE(lookName(b[i]->styleSheet()), looks[i]);
    }
}

void TestSubjectWindow::oneAnswerPerTrial_data()
{
    QTest::addColumn<int>("choice");
    QTest::newRow("2") << 2;
    QTest::newRow("3") << 3;
}

void TestSubjectWindow::oneAnswerPerTrial()
{
    QFETCH(int, choice);
    SubjectWindow w;
    w.show();
    QTest::mouseClick(w.pushButtonIAmReady, Qt::LeftButton);
    QSignalSpy responded(&w, SIGNAL(subjectResponded(int)));
    const QList<QPushButton *> b = numbers(w);
    for (int i = 1; i <= 4; ++i) {
        w.updateSubjectWindow(i);
        for (QPushButton *button : b)
            QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(responded.count(), 0);

    w.updateSubjectWindow(-1);
    QTest::mouseClick(b[0], Qt::LeftButton);
    QTest::mouseClick(b[3], Qt::LeftButton);
    QCOMPARE(responded.count(), 0);
    QTest::mouseClick(b[choice - 1], Qt::LeftButton);
    QTest::mouseClick(b[1], Qt::LeftButton);
    QTest::mouseClick(b[2], Qt::LeftButton);
    QCOMPARE(responded.count(), 1);
    QCOMPARE(responded.at(0).at(0).toInt(), choice);
    QVERIFY(!w.isEnabled());
    // Not only the window: the buttons themselves, which a re-enabled window
    // or an accessibility client would otherwise reach.
    QVERIFY(!b[1]->isEnabled() && !b[2]->isEnabled());
}

void TestSubjectWindow::resultText_data()
{
    QTest::addColumn<double>("threshold");
    QTest::addColumn<double>("reactionTime");
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<double>("cfStd");
    QTest::addColumn<QString>("text");
    QTest::newRow("frequency difference")
        << 0.0123456 << 734.5 << 0 << 1000.0
        << "Frequency Difference = 12.3456 Hz,   Reaction Time = 734.5 ms";
    QTest::newRow("modulation depth")
        << 0.123456789 << 700.0 << 1 << 1000.0
        << "Modulation Threshold = 12.3457 %,   Reaction Time = 700 ms";
    QTest::newRow("unknown parameter") << 0.5 << 700.0 << 2 << 1000.0 << "";
}

void TestSubjectWindow::resultText()
{
    QFETCH(double, threshold);
    QFETCH(double, reactionTime);
    QFETCH(int, mainParameter);
    QFETCH(double, cfStd);
    QFETCH(QString, text);

    SubjectWindow w;
    w.show();
    QTest::mouseClick(w.pushButtonIAmReady, Qt::LeftButton);
    w.updateSubjectWindow(4);
    w.finishExperiment(threshold, reactionTime, mainParameter, cfStd);
    QCOMPARE(w.labelThreshold->text(), text);
    QVERIFY(w.labelThreshold->isVisible());
    QVERIFY(w.pushButtonDone->isVisible());
    QVERIFY(w.pushButtonDone->isEnabled());
    QVERIFY(w.isEnabled());
    for (QPushButton *b : numbers(w))
        QVERIFY2(!b->isVisible() && !b->isEnabled(), qPrintable(b->text()));
}

// A trial whose sound failed: the window offers "I am ready" again, and its
// press plays the trial anew.
void TestSubjectWindow::readyAgainAfterFailedSound()
{
    SubjectWindow w;
    w.show();
    QTest::mouseClick(w.pushButtonIAmReady, Qt::LeftButton);
    w.updateSubjectWindow(1);
    w.updateSubjectWindow(2);
    w.awaitReady();
    QVERIFY(w.isEnabled());
    QVERIFY(w.pushButtonIAmReady->isVisible());
    for (QPushButton *b : numbers(w)) {
        QVERIFY2(!b->isVisible() && !b->isEnabled(), qPrintable(b->text()));
        QCOMPARE(lookName(b->styleSheet()), QString("default"));
    }
    QSignalSpy responded(&w, SIGNAL(subjectResponded(int)));
    QTest::mouseClick(w.pushButtonIAmReady, Qt::LeftButton);
    QCOMPARE(responded.count(), 1);
    QCOMPARE(responded.at(0).at(0).toInt(), 0);
    QVERIFY(!w.pushButtonIAmReady->isVisible());
}

void TestSubjectWindow::closeConfirmation_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("No") << int(QMessageBox::No) << false;
    QTest::newRow("Cancel") << int(QMessageBox::Cancel) << false;
}

void TestSubjectWindow::closeConfirmation()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);

    SubjectWindow w;
    w.show();
    w.finishExperiment(0.1, 500, 1, 1000);
    QSignalSpy closed(&w, SIGNAL(subjectWindowClosed()));
    ModalAnswer box{QMessageBox::StandardButton(answer)};
    QTest::mouseClick(w.pushButtonDone, Qt::LeftButton);

    QCOMPARE(box.seen().size(), 1);
    QCOMPARE(box.seen()[0].title, QString("Confirmation MessageBox"));
    QCOMPARE(box.seen()[0].text, QString("Do you want to close this window?\n"));
    QCOMPARE(closed.count(), closes ? 1 : 0);
    QCOMPARE(w.isVisible(), !closes);
}

QTEST_MAIN(TestSubjectWindow)
#include "tst_subjectwindow.moc"
