/*
 * Drives the program as an experimenter and a listener would, once per interval layout, and
 * compares what was meant with what came out. The settings and clicks start a run, then a handler
 * on the main window's soundPlaying signal does the rest: it copies the samples, inspects the
 * buttons and queues the key presses that answer each trial. The lists it fills (played, drawn,
 * meant, problems) are read only after doneDataCollection. They are then compared with the
 * recorded sound, the run's records and the saved files.
 */
#include "audiobytes.h"
#include "filedialoganswer.h"
#include "intervallayout.h"
#include "listenerlooks.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "resultsfile.h"
#include "runjournal.h"
#include "sinkrecording.h"
#include "subjectwindow.h"
#include "taskoptions.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// A whole run in each interval layout through the real main window, listener
// window and sound server: what is heard, which buttons light and answer,
// and the positions and layout the results file and its description hold.
class TestLayoutRun : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the two by name: the _data slot runs first, then runInLayout once for each row
    // it added.
    void runInLayout_data();
    void runInLayout();
};

namespace {
using namespace ListenerLooks;

// The key goes to the window, not to a chosen button, so the program's own key handling decides
// what it does. The window must have been shown, as windowHandle() is null until a native window
// exists.
void press(SubjectWindow *s, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(s->windowHandle(), key, mods);
}

// Qt numbers its digit keys in sequence, so 3 gives Key_3. Holds for 0 to 9 only.
Qt::Key digit(int n)
{
    return Qt::Key(Qt::Key_0 + n);
}
} // namespace

void TestLayoutRun::runInLayout_data()
{
    // A row carries just an index, used both for intervalLayouts() and for the combo box, so these
    // and the names must keep the same order.
    QTest::addColumn<int>("index");
    const QStringList names = intervalLayoutNames();
    for (int i = 0; i < names.size(); ++i)
        QTest::newRow(qPrintable(names[i])) << i;
}

// Right, wrong, right: two reversals end the run after three trials. Each
// trial first presses the digit of every interval that cannot hold the
// deviant (nothing answers), then answers by main-row digit, keypad digit or,
// with two answers, the arrows.
void TestLayoutRun::runInLayout()
{
    QFETCH(int, index);
    const IntervalLayout layout = intervalLayouts()[index];
    QElapsedTimer clock;
    clock.start();
    SinkRecorder rec;
    QVERIFY(rec.start(clock));

    QTemporaryDir runs;
    MainWindow w;
    w.runJournal->setFolder(runs.path());
    w.show();
    w.lineEditDurStd->setText("50");
    w.lineEditDurDev->setText("50");
    w.lineEditSilentInterval->setText("50");
    w.lineEditNReversals->setText("2");
    w.lineEditNReversalsToCalc->setText("2");
    w.checkBoxSaveData->setChecked(true);
    // The description is read back at the end as layout.json in the same folder, so the two names
    // must change together.
    const QString path = runs.filePath("layout.txt");
    FileDialogAnswer dialogs({path});
    w.taskOptions->comboBoxIntervals->setCurrentIndex(index);
    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    QCOMPARE(w.data.intervals, layout);
    QTest::mouseClick(w.pushButtonGo, Qt::LeftButton);
    SubjectWindow *s = w.subjectWindow;
    QVERIFY(QTest::qWaitForWindowExposed(s));
    QSignalSpy responded(s, SIGNAL(subjectResponded(int)));
    QSignalSpy done(&w, &MainWindow::doneDataCollection);
    const int periodFrames = trialPeriodMs(w.data.silentInterval, w.data.dur) * 40;

    const QPushButton *const buttons[4] = {s->pushButtonChoice1, s->pushButtonChoice2,
                                           s->pushButtonChoice3, s->pushButtonChoice4};
    const bool right[3] = {true, false, true};
    // Trials are stored end to end: interval k (from 0) of trial t is at t * count + k, the order
    // in which the sounds are heard.
    QVector<QVector<double>> played;
    QVector<int> drawn, meant;
    QStringList problems;
    int trial = 0;
    // Faults found in here are collected as text, because a QVERIFY would return from the lambda
    // alone and leave the test running.
    connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
        if (index == 1) {
            for (int k = 0; k < layout.count; ++k)
                played.append(w.intervalSamples(k, w.stimSequence[k]));
            // Turns a place counted from 0 into a position counted from 1: false, true, false
            // gives 2, and no deviant at all gives 0.
            drawn.append(w.stimSequence.indexOf(true) + 1);
            // The deviant's samples at the drawn position only; every
            // standard its own noise.
            for (int k = 0; k < layout.count; ++k) {
                // Counts back from the end to this trial's samples: with three intervals, the
                // second trial finds 6 entries and starts at 3.
                const QVector<double> &v = played[played.size() - layout.count + k];
                if ((v == w.wavDev) != (k + 1 == drawn.last()))
                    problems << QString("trial %1: interval %2 deviant %3, drawn %4")
                                    .arg(trial)
                                    .arg(k + 1)
                                    .arg(v == w.wavDev)
                                    .arg(drawn.last());
                for (int j = 0; j < k; ++j)
                    if (v == played[played.size() - layout.count + j])
                        problems << QString("trial %1: intervals %2 and %3 the same")
                                        .arg(trial)
                                        .arg(j + 1)
                                        .arg(k + 1);
            }
            if (w.stimSequence.size() != layout.count || drawn.last() != w.data.stimPosition)
                problems << QString("trial %1: %2 intervals, deviant at %3, drawn %4")
                                .arg(trial)
                                .arg(w.stimSequence.size())
                                .arg(drawn.last())
                                .arg(w.data.stimPosition);
        }
        for (int n = 1; n <= 4; ++n) {
            const bool visible = buttons[n - 1]->isVisible();
            if (visible != (n <= layout.count))
                problems << QString("interval %1: button %2 %3").arg(index).arg(n).arg(visible);
        }
        if (index >= 1 && buttons[index - 1]->styleSheet() != kPlaying)
            problems << QString("interval %1 lit %2")
                            .arg(index)
                            .arg(lookName(buttons[index - 1]->styleSheet()));
        if (index != -1)
            return;
        for (int n = 1; n <= layout.count; ++n) {
            // A button that cannot be the answer only has to be disabled; its look is not checked.
            const bool answerable = layout.positions.contains(n);
            if (buttons[n - 1]->isEnabled() != answerable ||
                (answerable && buttons[n - 1]->styleSheet() != kAnswerable))
                problems << QString("trial %1: button %2 %3 after the sounds")
                                .arg(trial)
                                .arg(n)
                                .arg(lookName(buttons[n - 1]->styleSheet()));
        }
        const int deviant = w.data.stimPosition;
        int choice = deviant;
        // The wrong answer is the first other position: with positions 1 and 3 and the deviant at
        // 1, it is 3.
        if (!right[trial])
            for (int p : layout.positions)
                if (p != deviant) {
                    choice = p;
                    break;
                }
        meant.append(choice);
        const int t = trial++;
        // The keys wait for the event loop, so that they arrive after this signal's handlers have
        // returned. The trial number is captured by value because the counter has already moved
        // on.
        QTimer::singleShot(0, s, [&, t, choice] {
            // Digits of hidden buttons are tried too, odd ones as main-row keys and even ones as
            // keypad keys. A response to one would upset the count and the answers compared below.
            for (int n = 1; n <= 4; ++n)
                if (!layout.positions.contains(n))
                    press(s, digit(n), n % 2 ? Qt::NoModifier : Qt::KeypadModifier);
            // Left stands for the first listed position and Right for the other, so this relies on
            // the order of layout.positions.
            if (t == 1 && layout.positions.size() == 2)
                press(s, choice == layout.positions[0] ? Qt::Key_Left : Qt::Key_Right);
            else
                press(s, digit(choice), t == 2 ? Qt::KeypadModifier : Qt::NoModifier);
        });
    });

    press(s, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, 20000);
    const QVector<float> heard = rec.stop();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));

    // These counts come first because the loop below indexes the lists by trial.
    QCOMPARE(trial, 3);
    QCOMPARE(responded.count(), 4); // "I am ready" and one answer per trial
    QCOMPARE(w.data.records.size(), 3);
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(responded.at(k + 1).at(0).toInt(), meant[k]);
        QCOMPARE(w.data.records[k].stimPosition, drawn[k]);
        QVERIFY(layout.positions.contains(drawn[k]));
        QCOMPARE(w.data.records[k].correctness, right[k]);
    }

    // What was heard: `count` sounds a trial, each the samples meant, one
    // period apart to the sample.
    const QVector<Sound> sounds = findSounds(heard, 400);
    QCOMPARE(sounds.size(), 3 * layout.count);
    QCOMPARE(played.size(), sounds.size());
    for (int i = 0; i < sounds.size(); ++i) {
        const QVector<double> &v = played[i];
        int lead = 0;
        // The detected onset is taken as the first sample that is not zero, so leading zeros are
        // subtracted: an onset at 1003 after 3 zeros means the sound began at 1000.
        while (lead < v.size() && float(v[lead]) == 0.0f)
            ++lead;
        const int onset = sounds[i].onset - lead;
        int wrong = 0;
        // value() gives 0 outside the recording, so a sound cut short shows up as differing
        // samples.
        for (int j = 0; j < v.size(); ++j)
            wrong += heard.value(onset + j) != float(v[j]) ? 1 : 0;
        QVERIFY2(wrong == 0, qPrintable(QString("sound %1: %2 samples differ").arg(i).arg(wrong)));
        // The first sound of a trial is left out, as its distance from the one before depends on
        // when the answer came.
        if (i % layout.count > 0) {
            const int prev = sounds[i - 1].onset;
            int prevLead = 0;
            while (float(played[i - 1][prevLead]) == 0.0f)
                ++prevLead;
            QCOMPARE(onset - (prev - prevLead), periodFrames);
        }
    }
    // The results file is written once the listener's window is closed.
    s->closeWithoutAsking();
    // The file's "stimulus position" and "response position" columns, and
    // the layout in its description.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 5000);
    QFile results(path);
    QVERIFY(results.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = results.readAll().split('\n');
    QFile description(runs.filePath("layout.json"));
    QVERIFY(description.open(QIODevice::ReadOnly));
    const QJsonObject settings =
        QJsonDocument::fromJson(description.readAll()).object().value("settings").toObject();
    QCOMPARE(settings.value("intervals").toObject(), intervalLayoutObject(layout));
    QCOMPARE(lines.size(), 5); // header, three trials, the last CR LF's empty rest
    for (int k = 0; k < 3; ++k) {
        const QList<QByteArray> fields = lines[k + 1].trimmed().split('\t');
        QCOMPARE(fields.value(1).toInt(), drawn[k]);
        QCOMPARE(fields.value(2).toInt(), meant[k]);
    }
}

FDMD_TEST_MAIN(TestLayoutRun)
#include "tst_layoutrun.moc"
