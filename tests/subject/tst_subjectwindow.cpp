#include "eventtime.h"
#include "geometry.h"
#include "listenerkeys.h"
#include "listenerlooks.h"
#include "modalanswer.h"
#include "subjectwindow.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {
using namespace ListenerLooks;

// Listed in interval order, because the tests index it: b[choice - 1] is the button of interval
// `choice`, and the rows of looks and enabled flags are read in the same order.
QList<QPushButton *> numbers(SubjectWindow &w)
{
    return {w.pushButtonChoice1, w.pushButtonChoice2, w.pushButtonChoice3, w.pushButtonChoice4};
}
} // namespace

// Qt Test finds these slots by name: one ending in _data fills the table for the slot without that
// ending, which then runs once per row. Renaming one of a pair without the other cuts the rows off
// from their test.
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
    void instructionsAboveReady();
    void closeConfirmation_data();
    void closeConfirmation();
    void keyMeanings_data();
    void keyMeanings();
    void answerKeysByLayout_data();
    void answerKeysByLayout();
    void keysAnswerOnlyWhenDue_data();
    void keysAnswerOnlyWhenDue();
    void focusedButtonIsNoSecondAnswer();
    void confirmKeys_data();
    void confirmKeys();
    void feedbackColours_data();
    void feedbackColours();
    void fullScreenContentCentred();
    void inputEventTimes_data();
    void inputEventTimes();
    void answersCarryTheirEventTime_data();
    void answersCarryTheirEventTime();
};

// The expected geometry is computed from the screen the test runs on, so it holds for any screen
// size; geometryExample pins the same formula to fixed numbers.
void TestSubjectWindow::startsReadyAndCentred()
{
    SubjectWindow w;
    w.show();
    // The position and size are compared below, so the window has to be on the screen first.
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

// The left edge is (1920 - 1056) / 2 = 432. The top would be (1050 - 315) / 2 = 367.5 and is
// expected as 367, so the half pixel is dropped.
void TestSubjectWindow::geometryExample()
{
    // 55 % by 30 % of 1920 x 1050, centred from the screen's top-left corner.
    QCOMPARE(windowGeometry(QSize(1920, 1050), true, 0.55, 0.3, QPoint()),
             QRect(432, 367, 1056, 315));
}

// Response 0 means "ready" and can't be mistaken for an answer, which is an interval number. The
// second click checks that an impatient double press starts one trial only.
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
    // The whole window is disabled between the press and the answer phase, while the number
    // buttons are already shown so that they can light up as the intervals play.
    QVERIFY(!w.isEnabled());
    for (QPushButton *b : numbers(w)) {
        QVERIFY2(b->isVisible() && !b->isEnabled(), qPrintable(b->text()));
    }
    // Later trials never bring it back.
    w.updateSubjectWindow(-1);
    // Neither the opening of the answer phase nor the end of the run may show the button again; in
    // this document only awaitReady and showBreak lead back to it.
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

    // One whole trial: four intervals, then -1 for "answer now". The rows feed it in growing
    // prefixes, so trial.mid(0, 2) is {1, 2}, and a row's name tells the last index fed.
    const QVector<int> trial{1, 2, 3, 4, -1};
    QTest::newRow("1") << QVector<int>{1} << false << "0000"
                       << QStringList{"playing", "default", "default", "default"};
    // Once interval 1 is over its button is "spent" at once, since it can't be the answer; buttons
    // 2 and 3 become "played" instead, as they are still candidates.
    QTest::newRow("2") << trial.mid(0, 2) << false << "0000"
                       << QStringList{"spent", "playing", "default", "default"};
    QTest::newRow("3") << trial.mid(0, 3) << false << "0000"
                       << QStringList{"spent", "played", "playing", "default"};
    QTest::newRow("4") << trial.mid(0, 4) << false << "0000"
                       << QStringList{"spent", "played", "played", "playing"};
    // The only row that ends with an enabled window. Buttons 2 and 3 alone accept an answer, and
    // button 4 joins button 1 as "spent".
    QTest::newRow("-1") << trial << true << "0110"
                        << QStringList{"spent", "answerable", "answerable", "spent"};
    // A new trial changes only the button of the interval now playing; the other three keep the
    // looks the last answer phase gave them.
    QTest::newRow("second trial, 1") << trial + QVector<int>{1} << false << "0000"
                                     << QStringList{"playing", "answerable", "answerable", "spent"};
    // An index that is neither an interval nor -1, here 0 and 7, takes the answer phase away by
    // disabling the window and buttons, but leaves the looks as they were.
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
    // State builds up from call to call, so the indices have to be fed to the same window in
    // order; the checks look only at the state after the last one.
    for (int index : indices)
        w.updateSubjectWindow(index);

    QCOMPARE(w.isEnabled(), windowEnabled);
    const QList<QPushButton *> b = numbers(w);
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(b[i]->isVisible(), qPrintable(b[i]->text()));
        // In Qt a button also counts as disabled while its window is, which is why the rows with a
        // disabled window all expect "0000".
        QCOMPARE(b[i]->isEnabled(), enabled[i] == '1');
        // The rows hold names of looks, so the button's style sheet is turned back into its name
        // before the comparison.
        QCOMPARE(lookName(b[i]->styleSheet()), looks[i]);
    }
}

void TestSubjectWindow::oneAnswerPerTrial_data()
{
    QTest::addColumn<int>("choice");
    QTest::newRow("2") << 2;
    QTest::newRow("3") << 3;
}

// Clicks are tried at each stage where they must not count, then the one that must, then more. The
// order matters: the valid click closes the answer phase, so the clicks on buttons 1 and 4 have to
// come before it.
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
        // All four buttons are clicked in each of the four intervals, sixteen clicks in all, and
        // none may be taken or kept for later.
        for (QPushButton *button : b)
            QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(responded.count(), 0);

    w.updateSubjectWindow(-1);
    // Buttons 1 and 4 stay dead even while an answer is due.
    QTest::mouseClick(b[0], Qt::LeftButton);
    QTest::mouseClick(b[3], Qt::LeftButton);
    QCOMPARE(responded.count(), 0);
    // With choice 2 the clicks go to buttons 2, 2 and 3, with choice 3 to 3, 2 and 3: both a
    // repeat of the same answer and a change of mind are covered.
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

// For parameter 0 the threshold is a fraction of cfStd: 0.0123456 x 1000 = 12.3456 Hz. For
// parameter 1 it is shown in percent: 0.123456789 x 100 is cut to six significant digits, 12.3457.
// Whole numbers carry no decimals, so 700.0 reads "700 ms".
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
    // Any other parameter gives an empty text, yet the label, the closing button and the window's
    // state must come out as in the other rows.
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
    // Leaves the window disabled in the middle of a trial, so the checks below show that
    // finishExperiment enables it again by itself.
    w.updateSubjectWindow(4);
    w.finishExperiment(threshold, reactionTime, mainParameter, cfStd);
    QCOMPARE(w.labelThreshold->text(), text);
    QVERIFY(w.labelThreshold->isVisible());
    QVERIFY(w.pushButtonDone->isVisible());
    QVERIFY(w.pushButtonDone->isEnabled());
    QVERIFY(w.isEnabled());
    // The window is enabled here, so a disabled button has been disabled in its own right and not
    // through its parent.
    for (QPushButton *b : numbers(w))
        QVERIFY2(!b->isVisible() && !b->isEnabled(), qPrintable(b->text()));
}

// The instructions stand above "I am ready" whenever it waits (at the start,
// after a break's text), never while the trials run; none, no line.
void TestSubjectWindow::instructionsAboveReady()
{
    SubjectWindow w;
    w.show();
    QVERIFY(!w.labelInstructions->isVisible());
    w.setInstructions("Which tone was lower?");
    QVERIFY(w.labelInstructions->isVisible());
    QCOMPARE(w.labelInstructions->text(), QString("Which tone was lower?"));
    // The label has to end above the button; shared rows in the layout would make the two overlap.
    QVERIFY(w.labelInstructions->geometry().bottom() <= w.pushButtonIAmReady->geometry().top());
    QTest::mouseClick(w.pushButtonIAmReady, Qt::LeftButton);
    QVERIFY(!w.labelInstructions->isVisible());
    w.showBreak("Run 1 of 2 done. Take a break, then press \"I am ready\".");
    // The text was set once, before the first press; showing it again after the break means the
    // window kept it while it was hidden.
    QVERIFY(w.labelInstructions->isVisible());
    QVERIFY(w.labelThreshold->isVisible());
    w.setInstructions(QString());
    QVERIFY(!w.labelInstructions->isVisible());
}

// A trial whose sound failed: the window offers "I am ready" again, and its
// press plays the trial anew.
void TestSubjectWindow::readyAgainAfterFailedSound()
{
    SubjectWindow w;
    w.show();
    QTest::mouseClick(w.pushButtonIAmReady, Qt::LeftButton);
    // The trial breaks off after interval 2, with button 1 "spent" and button 2 "playing";
    // awaitReady has to clear both marks.
    w.updateSubjectWindow(1);
    w.updateSubjectWindow(2);
    w.awaitReady();
    QVERIFY(w.isEnabled());
    QVERIFY(w.pushButtonIAmReady->isVisible());
    for (QPushButton *b : numbers(w)) {
        QVERIFY2(!b->isVisible() && !b->isEnabled(), qPrintable(b->text()));
        // Back to "default", so the repeated trial starts with the looks of a first one and gives
        // no hint of how far the failed one got.
        QCOMPARE(lookName(b->styleSheet()), QString("default"));
    }
    // Counts only the second press, because the first one's response 0 came before the spy
    // existed.
    QSignalSpy responded(&w, SIGNAL(subjectResponded(int)));
    QTest::mouseClick(w.pushButtonIAmReady, Qt::LeftButton);
    QCOMPARE(responded.count(), 1);
    QCOMPARE(responded.at(0).at(0).toInt(), 0);
    QVERIFY(!w.pushButtonIAmReady->isVisible());
}

// Cancel is treated like No: only an explicit Yes closes the window.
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
    // The closing button is available only after the run, so the result is set directly, without
    // playing any trial.
    w.finishExperiment(0.1, 500, 1, 1000);
    QSignalSpy closed(&w, SIGNAL(subjectWindowClosed()));
    // Has to exist before the click: the message box is modal, so the click does not return until
    // something has answered it.
    ModalAnswer box{QMessageBox::StandardButton(answer)};
    QTest::mouseClick(w.pushButtonDone, Qt::LeftButton);

    QCOMPARE(box.seen().size(), 1);
    QCOMPARE(box.seen()[0].title, QString("Confirmation MessageBox"));
    QCOMPARE(box.seen()[0].text, QString("Do you want to close this window?\n"));
    // The signal and the disappearance go together: after No or Cancel the window stays open and
    // nobody is told that it closed.
    QCOMPARE(closed.count(), closes ? 1 : 0);
    QCOMPARE(w.isVisible(), !closes);
}

// Keys, modifiers and meanings travel as int, which Qt Test can store and print without
// registering the enum types.
void TestSubjectWindow::keyMeanings_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("meaning");
    const int none = int(Qt::NoModifier), keypad = int(Qt::KeypadModifier);
    const int a2 = int(ListenerKey::Answer2), a3 = int(ListenerKey::Answer3);
    const int ok = int(ListenerKey::Confirm), no = int(ListenerKey::None);
    QTest::newRow("2") << int(Qt::Key_2) << none << a2;
    QTest::newRow("3") << int(Qt::Key_3) << none << a3;
    QTest::newRow("keypad 2") << int(Qt::Key_2) << keypad << a2;
    QTest::newRow("keypad 3") << int(Qt::Key_3) << keypad << a3;
    // The arrow keys stand for the two middle buttons as they lie on the screen, left for 2 and
    // right for 3.
    QTest::newRow("Left") << int(Qt::Key_Left) << none << a2;
    QTest::newRow("Right") << int(Qt::Key_Right) << none << a3;
    QTest::newRow("Space") << int(Qt::Key_Space) << none << ok;
    QTest::newRow("Return") << int(Qt::Key_Return) << none << ok;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << keypad << ok;
    QTest::newRow("1") << int(Qt::Key_1) << none << no;
    QTest::newRow("4") << int(Qt::Key_4) << none << no;
    QTest::newRow("Up") << int(Qt::Key_Up) << none << no;
    // With Num Lock off the keypad's digits arrive as arrow or other keys with the keypad
    // modifier. Keypad 4 then looks like Left, which would otherwise answer 2, so arrows from the
    // keypad mean nothing.
    QTest::newRow("keypad 2 without Num Lock") << int(Qt::Key_Down) << keypad << no;
    QTest::newRow("keypad 4 without Num Lock") << int(Qt::Key_Left) << keypad << no;
    // Ctrl and Alt turn a key into a shortcut and take its meaning away; Shift does not, so
    // Shift+Space still confirms.
    QTest::newRow("Ctrl+2") << int(Qt::Key_2) << int(Qt::ControlModifier) << no;
    QTest::newRow("Alt+Right") << int(Qt::Key_Right) << int(Qt::AltModifier) << no;
    QTest::newRow("Shift+Space") << int(Qt::Key_Space) << int(Qt::ShiftModifier) << ok;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << none << no;
}

void TestSubjectWindow::keyMeanings()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, meaning);
    QCOMPARE(int(listenerKey(key, Qt::KeyboardModifiers(modifiers))), meaning);
}

void TestSubjectWindow::answerKeysByLayout_data()
{
    // The rows depend on the order of that list: 0 has four intervals, 1 has three with the answer
    // in 2 or 3, 2 has three with any of them possible, and 3 has two. Inserting a layout anywhere
    // but at the end shifts these numbers.
    QTest::addColumn<int>("layout"); // index in intervalLayouts()
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("interval");
    const int none = int(Qt::NoModifier), keypad = int(Qt::KeypadModifier);
    QTest::newRow("4: 2") << 0 << int(Qt::Key_2) << none << 2;
    QTest::newRow("4: keypad 3") << 0 << int(Qt::Key_3) << keypad << 3;
    // A digit names its interval even where that interval can't be the answer; refusing it is left
    // to the window, as keysAnswerOnlyWhenDue shows by pressing 1 in the answer phase.
    QTest::newRow("4: 1 names interval 1") << 0 << int(Qt::Key_1) << none << 1;
    QTest::newRow("4: Left") << 0 << int(Qt::Key_Left) << none << 2;
    QTest::newRow("4: Right") << 0 << int(Qt::Key_Right) << none << 3;
    QTest::newRow("3 in 2 or 3: Left") << 1 << int(Qt::Key_Left) << none << 2;
    QTest::newRow("3 any: keypad 1") << 2 << int(Qt::Key_1) << keypad << 1;
    // Left and Right need exactly two candidates to choose between. With three possible positions
    // they name none, which is reported as 0.
    QTest::newRow("3 any: Left names none") << 2 << int(Qt::Key_Left) << none << 0;
    QTest::newRow("3 any: Right names none") << 2 << int(Qt::Key_Right) << none << 0;
    // The arrows follow the layout's positions, not fixed numbers: with two intervals Left is 1,
    // while in the layout of four it is 2.
    QTest::newRow("2: Left") << 3 << int(Qt::Key_Left) << none << 1;
    QTest::newRow("2: Right") << 3 << int(Qt::Key_Right) << none << 2;
    QTest::newRow("2: keypad 4 without Num Lock") << 3 << int(Qt::Key_Left) << keypad << 0;
    QTest::newRow("2: Ctrl+1") << 3 << int(Qt::Key_1) << int(Qt::ControlModifier) << 0;
    QTest::newRow("2: Space") << 3 << int(Qt::Key_Space) << none << 0;
}

void TestSubjectWindow::answerKeysByLayout()
{
    QFETCH(int, layout);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, interval);
    QCOMPARE(answerKeyInterval(key, Qt::KeyboardModifiers(modifiers),
                               intervalLayouts()[layout].positions),
             interval);
}

// A key during the four intervals, a second key, a key after the run: none of
// them answers; the one key in the answer window does, once.
void TestSubjectWindow::keysAnswerOnlyWhenDue_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("answer");
    QTest::newRow("2") << int(Qt::Key_2) << int(Qt::NoModifier) << 2;
    QTest::newRow("3") << int(Qt::Key_3) << int(Qt::NoModifier) << 3;
    QTest::newRow("keypad 3") << int(Qt::Key_3) << int(Qt::KeypadModifier) << 3;
    QTest::newRow("Left") << int(Qt::Key_Left) << int(Qt::NoModifier) << 2;
    QTest::newRow("Right") << int(Qt::Key_Right) << int(Qt::NoModifier) << 3;
}

void TestSubjectWindow::keysAnswerOnlyWhenDue()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, answer);
    const auto mods = Qt::KeyboardModifiers(modifiers);
    const QList<Qt::Key> all = {Qt::Key_2, Qt::Key_3, Qt::Key_Left, Qt::Key_Right};

    SubjectWindow w;
    w.show();
    // The keys below go to the window's native handle, which exists once the window is shown, so
    // they take Qt's normal route to the widget.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy responded(&w, SIGNAL(subjectResponded(int)));
    // Answer keys before "I am ready" answer nothing.
    for (Qt::Key k : all)
        QTest::keyClick(w.windowHandle(), k);
    QCOMPARE(responded.count(), 0);
    QTest::keyClick(w.windowHandle(), Qt::Key_Space);
    QCOMPARE(responded.count(), 1);
    for (int i = 1; i <= 4; ++i) {
        w.updateSubjectWindow(i);
        for (Qt::Key k : all)
            QTest::keyClick(w.windowHandle(), k);
    }
    QCOMPARE(responded.count(), 1);

    w.updateSubjectWindow(-1);
    // Even in the answer phase, 1 and 4 are no candidates and Space has no button to confirm.
    QTest::keyClick(w.windowHandle(), Qt::Key_1);
    QTest::keyClick(w.windowHandle(), Qt::Key_4);
    QTest::keyClick(w.windowHandle(), Qt::Key_Space);
    QCOMPARE(responded.count(), 1);
    QTest::keyClick(w.windowHandle(), Qt::Key(key), mods);
    // The list contains the key just pressed or its equivalents as well as the other answer, so
    // repeats and corrections are both tried.
    for (Qt::Key k : all) // a second key, of either answer
        QTest::keyClick(w.windowHandle(), k);
    QCOMPARE(responded.count(), 2);
    QCOMPARE(responded.at(1).at(0).toInt(), answer);
    QVERIFY(!w.pushButtonChoice2->isEnabled() && !w.pushButtonChoice3->isEnabled());

    w.finishExperiment(0.1, 500, 1, 1000);
    for (Qt::Key k : all)
        QTest::keyClick(w.windowHandle(), k);
    QCOMPARE(responded.count(), 2);
}

// Space on an answer button that has the focus all the same (the buttons
// take none on their own) answers nothing, by the window's handling or by the
// button's own.
void TestSubjectWindow::focusedButtonIsNoSecondAnswer()
{
    SubjectWindow w;
    w.show();
    // Qt gives a widget the keyboard focus only in the active window, so the test waits until this
    // one is active.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QSignalSpy responded(&w, SIGNAL(subjectResponded(int)));
    for (QPushButton *b : numbers(w))
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(w.pushButtonIAmReady, Qt::LeftButton);
    for (int i : {1, 2, 3, 4, -1})
        w.updateSubjectWindow(i);
    // The NoFocus policy stops clicks and Tab from moving the focus here, but not an explicit
    // setFocus, which is how the unusual state is set up.
    w.pushButtonChoice2->setFocus();
    QCOMPARE(w.focusWidget(), w.pushButtonChoice2);

    // A focused QPushButton normally takes Space as a click, which would answer 2 without the
    // listener meaning to.
    QTest::keyClick(w.windowHandle(), Qt::Key_Space);
    QTest::keyClick(w.pushButtonChoice2, Qt::Key_Space); // straight to the button
    QCOMPARE(responded.count(), 1);                      // "I am ready" only
    // Still enabled, so the ignored Space has not used up the trial's one answer.
    QVERIFY(w.pushButtonChoice2->isEnabled());

    // The answer key on the focused button answers once.
    QTest::keyClick(w.windowHandle(), Qt::Key_3);
    // After the answer, Space finds nothing to confirm and must not add a third response.
    QTest::keyClick(w.windowHandle(), Qt::Key_Space);
    QCOMPARE(responded.count(), 2);
    QCOMPARE(responded.at(1).at(0).toInt(), 3);
}

void TestSubjectWindow::confirmKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
}

void TestSubjectWindow::confirmKeys()
{
    QFETCH(int, key);
    SubjectWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy responded(&w, SIGNAL(subjectResponded(int)));
    QSignalSpy closed(&w, SIGNAL(subjectWindowClosed()));
    QTest::keyClick(w.windowHandle(), Qt::Key(key));
    QTest::keyClick(w.windowHandle(), Qt::Key(key));
    QCOMPARE(responded.count(), 1);
    QCOMPARE(responded.at(0).at(0).toInt(), 0);
    QVERIFY(!w.pushButtonIAmReady->isVisible());

    // From here the same key acts on the closing button and opens its confirmation box, which the
    // prepared Yes answers.
    w.finishExperiment(0.1, 500, 1, 1000);
    ModalAnswer box(QMessageBox::Yes);
    QTest::keyClick(w.windowHandle(), Qt::Key(key));
    QCOMPARE(box.seen().size(), 1);
    QCOMPARE(box.seen()[0].title, QString("Confirmation MessageBox"));
    QCOMPARE(closed.count(), 1);
    QVERIFY(!w.isVisible());
}

// "right" marks the deviant's button whether it was chosen or not; "wrong" marks the chosen button
// only if it missed. After a correct answer the other candidate therefore keeps its "answerable"
// look.
void TestSubjectWindow::feedbackColours_data()
{
    QTest::addColumn<int>("deviant");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QStringList>("looks");
    QTest::newRow("right, 2") << 2 << 2 << QStringList{"spent", "right", "answerable", "spent"};
    QTest::newRow("right, 3") << 3 << 3 << QStringList{"spent", "answerable", "right", "spent"};
    QTest::newRow("wrong, 2 chosen") << 3 << 2 << QStringList{"spent", "wrong", "right", "spent"};
    QTest::newRow("wrong, 3 chosen") << 2 << 3 << QStringList{"spent", "right", "wrong", "spent"};
}

void TestSubjectWindow::feedbackColours()
{
    QFETCH(int, deviant);
    QFETCH(int, chosen);
    QFETCH(QStringList, looks);
    SubjectWindow w;
    w.show();
    QTest::mouseClick(w.pushButtonIAmReady, Qt::LeftButton);
    for (int i : {1, 2, 3, 4, -1})
        w.updateSubjectWindow(i);
    QTest::keyClick(w.windowHandle(), chosen == 2 ? Qt::Key_2 : Qt::Key_3);
    // Started before the feedback, so the time measured can't come out shorter than the feedback
    // really lasted; the check below allows 5 ms less than the timer's 500.
    QElapsedTimer shown;
    shown.start();
    w.showFeedback(deviant, chosen);
    const QList<QPushButton *> b = numbers(w);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(lookName(b[i]->styleSheet()), looks[i]);
    QVERIFY(w.feedbackTimer->isActive());
    QCOMPARE(w.feedbackTimer->interval(), 500);

    // Back to the looks of before, once the timer has run.
    QTRY_VERIFY_WITH_TIMEOUT(!w.feedbackTimer->isActive(), 3000);
    QVERIFY2(shown.elapsed() >= 495,
             qPrintable(QString("feedback ended after %1 ms").arg(shown.elapsed())));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(lookName(b[i]->styleSheet()),
                 QStringList({"spent", "answerable", "answerable", "spent"})[i]);

    // A trial that starts during the feedback ends it at once.
    w.showFeedback(deviant, chosen);
    // Buttons 2 and 3 must be back to "answerable", not left "right" or "wrong": the old looks are
    // restored first and only then is button 1 marked as playing.
    w.updateSubjectWindow(1);
    QVERIFY(!w.feedbackTimer->isActive());
    QCOMPARE(lookName(b[0]->styleSheet()), QString("playing"));
    QCOMPARE(lookName(b[1]->styleSheet()), QString("answerable"));
    QCOMPARE(lookName(b[2]->styleSheet()), QString("answerable"));
}

void TestSubjectWindow::fullScreenContentCentred()
{
    // The windowed size of a 1920 x 1080 screen, 1056 x 324, in its middle.
    QCOMPARE(centredContentMargins(QSize(1920, 1080), 0.55, 0.3), QMargins(432, 378, 432, 378));
    // 55 % of 1366 is 751, which leaves 615 pixels; the odd one goes to the right, giving 307 and
    // 308. 30 % of 768 is 230, leaving 538, or 269 above and below.
    QCOMPARE(centredContentMargins(QSize(1366, 768), 0.55, 0.3), QMargins(307, 269, 308, 269));

    SubjectWindow w;
    const QMargins before = w.gridLayout->contentsMargins();
    w.centreContent(QSize(1366, 768));
    QCOMPARE(w.gridLayout->contentsMargins(), QMargins(307, 269, 308, 269));
    // An empty size means "no longer full screen" and has to bring back the margins the layout had
    // at first.
    w.centreContent(QSize());
    QCOMPARE(w.gridLayout->contentsMargins(), before);
}

// An event stamped in ms of the monotonic clock is taken at the middle of its
// ms; a stamp of another clock, or from the future, means "now".
void TestSubjectWindow::inputEventTimes_data()
{
    QTest::addColumn<quint64>("timestampMs");
    QTest::addColumn<qint64>("nowNs");
    QTest::addColumn<qint64>("eventNs");
    const qint64 now = 5000123456789; // 5000123.456789 ms
    // Stamp 5000083 covers the ms from 5000083.0 to 5000084.0, so the event is put at 5000083.5
    // ms, off by at most half a ms.
    QTest::newRow("40 ms ago") << quint64(5000083) << now << qint64(5000083500000);
    QTest::newRow("this ms, late in it")
        << quint64(5000123) << qint64(5000123900000) << qint64(5000123500000);
    // The middle of this ms, .5, lies after now, .456789, so the result is held at now; a response
    // can't be later than its handling.
    QTest::newRow("this ms, not after now") << quint64(5000123) << now << now;
    // The limit itself still counts as a real stamp: 5000123 - 1000 = 4999123 is used, while the
    // next row, one ms older, falls back to now.
    QTest::newRow("1000 ms ago") << quint64(5000123 - kMaxEventLagMs) << now
                                 << qint64(4999123500000);
    QTest::newRow("older: another clock") << quint64(4999122) << now << now;
    QTest::newRow("from the future") << quint64(5000124) << now << now;
    QTest::newRow("a synthetic count") << quint64(7) << now << now;
    QTest::newRow("no stamp") << quint64(0) << now << now;
    // X11 stamps in 32 bits: 2^32 ms after boot the stamp starts again at 0.
    const qint64 wrapNow = (qint64(1) << 32) * 1000000 + 20000000; // 20 ms past the wrap
    // The stamp is 2^32 - 10 and now is 2^32 + 20, so the event is 30 ms old. Compared directly it
    // would seem to lie on the wrong side of the wrap; the missing high bits have to come from
    // now.
    QTest::newRow("32-bit stamp before the wrap")
        << quint64(0xFFFFFFFFu - 9) << wrapNow
        << qint64(((qint64(1) << 32) - 10) * 1000000 + 500000);
    QTest::newRow("32-bit stamp after the wrap")
        << quint64(5) << wrapNow << qint64(((qint64(1) << 32) + 5) * 1000000 + 500000);
}

void TestSubjectWindow::inputEventTimes()
{
    QFETCH(quint64, timestampMs);
    QFETCH(qint64, nowNs);
    QFETCH(qint64, eventNs);
    // The current time is passed in, so the rows can place it anywhere, even at the wrap, without
    // waiting on a real clock.
    QCOMPARE(inputEventNs(timestampMs, nowNs), eventNs);
}

// Each response is timed by the key or mouse press that made it, when its
// stamp is on the monotonic clock, however late it is handled; else by when
// it is handled.
void TestSubjectWindow::answersCarryTheirEventTime_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<int>("agoMs"); // how long before handling it was stamped
    QTest::addColumn<bool>("ownTime");
    QTest::newRow("key, 40 ms before handled") << true << 40 << true;
    QTest::newRow("click, 40 ms before handled") << false << 40 << true;
    // 100000 ms is far beyond the 1000 ms a stamp may lag, so the handling time is expected
    // instead.
    QTest::newRow("key, stamp of another clock") << true << 100000 << false;
    QTest::newRow("click, stamp of another clock") << false << 100000 << false;
}

void TestSubjectWindow::answersCarryTheirEventTime()
{
    QFETCH(bool, byKey);
    QFETCH(int, agoMs);
    QFETCH(bool, ownTime);
    SubjectWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy timed(&w, &SubjectWindow::responseTimed);
    QSignalSpy responded(&w, SIGNAL(subjectResponded(int)));
    w.pushButtonIAmReady->click();
    for (int i = 1; i <= 4; ++i)
        w.updateSubjectWindow(i);
    w.updateSubjectWindow(-1);
    QCOMPARE(timed.count(), 1);

    // Together with `after` below, this brackets the handling; a fallback time has to fall between
    // the two.
    const qint64 before = monotonicNowNs();
    const ulong stamp = ulong(before / 1000000 - agoMs);
    if (byKey) {
        // Built by hand because the stamp has to be set to a chosen moment before the event is
        // delivered.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, "3");
        press.setTimestamp(stamp);
        QCoreApplication::sendEvent(&w, &press);
    } else {
        QPushButton *b = w.pushButtonChoice3;
        const QPoint at = b->rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, at, b->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        press.setTimestamp(stamp);
        QCoreApplication::sendEvent(b, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, b->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        // The button answers on release, but the release is stamped 30 ms later than the press, so
        // reporting the wrong one of the two would fail the check.
        release.setTimestamp(stamp + 30);
        QCoreApplication::sendEvent(b, &release);
    }
    const qint64 after = monotonicNowNs();
    QCOMPARE(responded.count(), 2);
    QCOMPARE(responded.at(1).at(0).toInt(), 3);
    QCOMPARE(timed.count(), 2); // sent with each response
    const qint64 at = timed.at(1).at(0).toLongLong();
    // The reported time is the middle of the stamped ms, by the rule inputEventTimes checks; with
    // a stamp 40 ms old that is well before now, so it is not held back.
    if (ownTime)
        QCOMPARE(at, qint64(stamp) * 1000000 + 500000);
    else
        QVERIFY(at >= before && at <= after);
}

// Creates the QApplication that widgets need. The moc output is included after it because the
// Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestSubjectWindow)
#include "tst_subjectwindow.moc"
