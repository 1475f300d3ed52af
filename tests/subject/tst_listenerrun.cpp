#include "audiobytes.h"
#include "eventtime.h"
#include "interruptedrun.h"
#include "listenerlooks.h"
#include "listeneroptions.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "playbackchecker.h"
#include "runjournal.h"
#include "sinkrecording.h"
#include "subjectwindow.h"
#include "testmain.h"
#include "timing.h"
#include "windowplacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>

// The listener's side of whole runs through the real main window, listener
// window and sound server: answers by key, and feedback after each answer.
class TestListenerRun : public QObject
{
    Q_OBJECT

private slots:
    void keyboardAloneWholeRun();
    void keyReactionTimeAsClick();
    void feedbackLooksAndTiming();
    void feedbackDelaysNextOnset();
    void trialsOnDueTime();
    void nextTrialMadeDuringFeedback_data();
    void nextTrialMadeDuringFeedback();
    void resumeRestoresListenerChoices();
};

namespace {
using namespace ListenerLooks;

// Short stimuli and pauses, so that a trial takes under half a second; the
// panel as the experimenter fills it, then "View" and "Go".
void startRun(MainWindow &w, const QString &journalDir, int feedback, int reversals)
{
    w.runJournal->setFolder(journalDir);
    w.show();
    w.lineEditDurStd->setText("50");
    w.lineEditDurDev->setText("50");
    w.lineEditSilentInterval->setText("50");
    w.lineEditNReversals->setText(QString::number(reversals));
    w.lineEditNReversalsToCalc->setText("2");
    w.checkBoxSaveData->setChecked(false);
    w.listenerOptions->comboBoxFeedback->setCurrentIndex(feedback);
    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    QTest::mouseClick(w.pushButtonGo, Qt::LeftButton);
}

void press(SubjectWindow *s, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(s->windowHandle(), key, mods);
}

// Waits for `done` in a real event loop: QTRY_ and qWait sleep 10 ms between
// their rounds of events, which would make every timer of the program up to
// 10 ms late.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || t.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(1);
    if (!done())
        loop.exec();
    return done();
}

// Runs `f` from the event loop, after the emission that asked for it.
void later(QObject *context, std::function<void()> f)
{
    QTimer::singleShot(0, context, std::move(f));
}
} // namespace

// A whole run with the keyboard alone: Space for "I am ready", keys for the
// answers, Return for "Done". Keys during the intervals, a second key, Space
// on a focused answer button and keys after the run answer nothing.
void TestListenerRun::keyboardAloneWholeRun()
{
    QTemporaryDir runs;
    MainWindow w;
    startRun(w, runs.path(), 0, 2);
    SubjectWindow *s = w.subjectWindow;
    QVERIFY(s);
    QVERIFY(QTest::qWaitForWindowExposed(s));
    QSignalSpy responded(s, SIGNAL(subjectResponded(int)));
    QSignalSpy done(&w, &MainWindow::doneDataCollection);

    // Right, wrong, right: two reversals end the run. Each trial answers with
    // another kind of key.
    struct Plan
    {
        bool right;
        Qt::Key two, three;
        Qt::KeyboardModifiers mods;
    };
    const QVector<Plan> plan = {{true, Qt::Key_2, Qt::Key_3, Qt::NoModifier},
                                {false, Qt::Key_Left, Qt::Key_Right, Qt::NoModifier},
                                {true, Qt::Key_2, Qt::Key_3, Qt::KeypadModifier}};
    QVector<int> meant;
    int trial = 0;
    connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
        if (index != -1) {
            later(s, [&] {
                press(s, Qt::Key_2);
                press(s, Qt::Key_Right);
                press(s, Qt::Key_Space);
            });
            return;
        }
        const Plan p = plan.value(trial++);
        const int deviant = w.data.stimPosition;
        const int choice = p.right ? deviant : 5 - deviant;
        meant.append(choice);
        later(s, [&, p, choice] {
            if (trial == 1) {
                s->pushButtonChoice2->setFocus();
                press(s, Qt::Key_Space);
            }
            press(s, choice == 2 ? p.two : p.three, p.mods);
            press(s, choice == 2 ? p.three : p.two, p.mods); // a second key
        });
    });

    press(s, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, 20000);
    press(s, Qt::Key_2);
    press(s, Qt::Key_3);

    QCOMPARE(trial, 3);
    QCOMPARE(responded.count(), 4); // "I am ready" and one answer per trial
    QCOMPARE(responded.at(0).at(0).toInt(), 0);
    QCOMPARE(w.data.records.size(), 3);
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(responded.at(k + 1).at(0).toInt(), meant[k]);
        QCOMPARE(w.data.records[k].response, meant[k]);
        QCOMPARE(w.data.records[k].correctness, plan[k].right);
    }
    QCOMPARE(w.data.reversalCount, 2);
    QVERIFY(s->labelThreshold->isVisible());

    ModalAnswer box(QMessageBox::Yes);
    press(s, Qt::Key_Return);
    QCOMPARE(box.seen().size(), 1);
    QCOMPARE(box.seen()[0].title, QString("Confirmation MessageBox"));
    QTRY_VERIFY_WITH_TIMEOUT(w.isEnabled(), 5000);
}

// A key's reaction time is taken as a click's: each trial is answered a set
// time after the answer window opened, alternately by click and by key, and
// the recorded reaction time is compared with the time from interval 4's
// recorded end to the moment measured here just before the answer. QTest's
// events bear no time of the monotonic clock: they count from when they are
// handled, at once. Allowed: 6 ms, as in trialsOnDueTime, and keys and
// clicks alike within 3 ms.
void TestListenerRun::keyReactionTimeAsClick()
{
    QElapsedTimer clock;
    clock.start();
    SinkRecorder rec;
    QVERIFY(rec.start(clock));
    QTemporaryDir runs;
    MainWindow w;
    startRun(w, runs.path(), 0, 14);
    SubjectWindow *s = w.subjectWindow;
    QVERIFY(QTest::qWaitForWindowExposed(s));

    constexpr int kTrials = 6;
    constexpr int kWaitMs = 150;
    QVector<qint64> answerNs;
    QVector<QVector<double>> played;
    connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
        if (index == 1)
            for (int k = 0; k < 4; ++k)
                played.append(w.intervalSamples(k, w.stimSequence[k]));
        if (index != -1 || answerNs.size() >= kTrials)
            return;
        const bool byKey = answerNs.size() % 2 == 1;
        const int deviant = w.data.stimPosition; // always right: the run goes on
        QTimer::singleShot(kWaitMs, Qt::PreciseTimer, s, [&, byKey, deviant] {
            answerNs.append(clock.nsecsElapsed());
            if (byKey)
                press(s, deviant == 2 ? Qt::Key_2 : Qt::Key_3);
            else
                QTest::mouseClick(deviant == 2 ? s->pushButtonChoice2 : s->pushButtonChoice3,
                                  Qt::LeftButton);
        });
    });
    QTest::mouseClick(s->pushButtonIAmReady, Qt::LeftButton);
    QVERIFY(waitFor([&] { return w.data.records.size() == kTrials; }, 20000));
    s->closeWithoutAsking();
    const QVector<float> heard = rec.stop();
    const QVector<Sound> sounds = findSounds(heard, 400);
    QVERIFY(sounds.size() >= 4 * kTrials);
    QVERIFY(played.size() >= 4 * kTrials);

    double click = 0, key = 0;
    QStringList rows;
    bool within = true;
    for (int k = 0; k < kTrials; ++k) {
        // Interval 4 ends where its samples end; they ramp to zero.
        const QVector<double> &v = played[4 * k + 3];
        int lead = 0;
        while (lead < v.size() && float(v[lead]) == 0.0f)
            ++lead;
        const double endNs = rec.sampleTimeNearNs(sounds[4 * k + 3].onset - lead + v.size());
        const double trueMs = (answerNs[k] - endNs) / 1e6;
        const double diff = w.data.records[k].reactionTime - trueMs;
        within = within && std::abs(diff) <= 6;
        (k % 2 ? key : click) += diff / (kTrials / 2);
        rows << QString("%1 %2 ms (from the recorded end %3 ms)")
                    .arg(k % 2 ? "key" : "click")
                    .arg(w.data.records[k].reactionTime)
                    .arg(trueMs, 0, 'f', 2);
    }
    qInfo().noquote() << QString("reaction time minus the time from the recorded end: keys %1 "
                                 "ms, clicks %2 ms on average")
                             .arg(key)
                             .arg(click);
    const double toleranceMs = 3;
    QVERIFY2(std::abs(key - click) <= toleranceMs,
             qPrintable(QString("reaction time minus the time from the recorded end: keys %1 "
                                "ms, clicks %2 ms on average, allowed to differ by %3 ms; %4")
                            .arg(key)
                            .arg(click)
                            .arg(toleranceMs)
                            .arg(rows.join(", "))));
    QVERIFY2(within, qPrintable(rows.join(", ")));
}

// With feedback: after a right answer the deviant's button is green; after a
// wrong one it is green and the chosen one red; 500 ms later both look as
// before. Meanwhile the run takes no answer and no "I am ready", and the last
// answer's feedback comes before the result.
void TestListenerRun::feedbackLooksAndTiming()
{
    QTemporaryDir runs;
    MainWindow w;
    startRun(w, runs.path(), 1, 2);
    SubjectWindow *s = w.subjectWindow;
    QVERIFY(QTest::qWaitForWindowExposed(s));
    QSignalSpy done(&w, &MainWindow::doneDataCollection);
    QSignalSpy started(&w, &MainWindow::soundPlaying);

    const QVector<bool> right = {true, false, true};
    QStringList problems;
    QElapsedTimer sinceAnswer;
    QVector<qint64> restoredMs, doneMs;
    int trial = 0;
    auto look = [](const QPushButton *b) {
        const QString name = lookName(b->styleSheet());
        return name.startsWith("other") ? QString("other") : name;
    };
    auto looks = [&] {
        return QString("%1 %2").arg(look(s->pushButtonChoice2), look(s->pushButtonChoice3));
    };
    connect(s->feedbackTimer, &QTimer::timeout, this, [&] {
        restoredMs.append(sinceAnswer.elapsed());
        if (looks() != "answerable answerable")
            problems << QString("trial %1: after the feedback %2").arg(trial).arg(looks());
    });
    connect(&w, &MainWindow::doneDataCollection, this,
            [&] { doneMs.append(sinceAnswer.elapsed()); });
    connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
        if (index != -1)
            return;
        const bool r = right.value(trial++);
        const int deviant = w.data.stimPosition;
        const int choice = r ? deviant : 5 - deviant;
        later(s, [&, r, deviant, choice] {
            sinceAnswer.start();
            press(s, choice == 2 ? Qt::Key_2 : Qt::Key_3);
            const QString expected = r ? (deviant == 2 ? "right answerable" : "answerable right")
                                       : (deviant == 2 ? "right wrong" : "wrong right");
            if (looks() != expected)
                problems << QString("trial %1: %2 after the answer, expected %3")
                                .arg(trial)
                                .arg(looks(), expected);
            // Nothing is taken while the feedback is shown.
            const int records = w.data.records.size(), trials = w.data.nTrials;
            press(s, Qt::Key_2);
            QMetaObject::invokeMethod(&w, "updateMainwindow", Q_ARG(int, 3));
            QMetaObject::invokeMethod(&w, "updateMainwindow", Q_ARG(int, 0));
            if (w.data.records.size() != records || w.data.nTrials != trials)
                problems << QString("trial %1: an answer or a trial was taken during the "
                                    "feedback")
                                .arg(trial);
            if (trial == 3 && (done.count() != 0 || s->labelThreshold->isVisible()))
                problems << "the result came before the last answer's feedback";
        });
    });

    QTest::mouseClick(s->pushButtonIAmReady, Qt::LeftButton);
    QVERIFY(waitFor([&] { return done.count() == 1 && restoredMs.size() == 3; }, 20000));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    QCOMPARE(w.data.records.size(), 3);
    QCOMPARE(started.count(), 3 * 5);

    // The feedback lasts 500 ms, measured from just before the key press to
    // the timer's end; an idle event loop keeps it within a few ms, and a
    // busy machine is allowed 100.
    for (qint64 ms : restoredMs)
        QVERIFY2(
            ms >= 500 && ms < 600,
            qPrintable(
                QString("feedback ended %1 ms after the answer (500 to 600 allowed)").arg(ms)));
    QVERIFY2(doneMs.size() == 1 && doneMs[0] >= 500 && doneMs[0] < 600,
             qPrintable(QString("result %1 ms after the last answer (500 to 600 allowed)")
                            .arg(doneMs.value(0))));
    QVERIFY(s->labelThreshold->isVisible());
    QVERIFY(s->pushButtonDone->isVisible());
}

// The next trial's first sound, as the sink heard it: without feedback one
// period after the answer and the stream's start-up (a period of 100 ms is
// shorter than that); with feedback the 500 ms of colour and one period
// after the answer, on time, as its stream is started during the feedback.
// Each run answers several trials at once; the earliest onset stands for the
// run without feedback, as a busy machine only ever makes one later; with
// feedback every one is on time.
void TestListenerRun::feedbackDelaysNextOnset()
{
    constexpr int kAnswers = 5;
    QElapsedTimer clock;
    clock.start();
    SinkRecorder rec;
    QVERIFY(rec.start(clock));
    QVector<qint64> answerNs[2];
    int periodMs = 0;
    for (int feedback : {0, 1}) {
        QTemporaryDir runs;
        MainWindow w;
        startRun(w, runs.path(), feedback, 14);
        SubjectWindow *s = w.subjectWindow;
        QVERIFY(QTest::qWaitForWindowExposed(s));
        periodMs = trialPeriodMs(w.data.silentInterval, w.data.dur);

        int windows = 0;
        connect(&w, &MainWindow::soundPlaying, this, [&, feedback](int index) {
            if (index != -1 || ++windows > kAnswers)
                return;
            later(s, [&, feedback] {
                answerNs[feedback].append(clock.nsecsElapsed());
                press(s, w.data.stimPosition == 2 ? Qt::Key_2 : Qt::Key_3);
            });
        });
        press(s, Qt::Key_Space);
        QVERIFY(waitFor([&] { return windows == kAnswers + 1; }, 20000));
    }
    const QVector<float> heard = rec.stop();

    // The first sound heard after each answer is the next trial's first.
    const QVector<Sound> sounds = findSounds(heard, 400);
    double afterAnswerMs[2] = {0, 0};
    double latestMs[2] = {0, 0};
    for (int feedback : {0, 1}) {
        QVector<double> ms;
        for (qint64 answer : qAsConst(answerNs[feedback])) {
            for (const Sound &sound : sounds) {
                const double after = (rec.sampleTimeNs(sound.onset) - answer) / 1e6;
                if (after > 0) {
                    ms.append(after);
                    break;
                }
            }
        }
        QCOMPARE(ms.size(), kAnswers);
        std::sort(ms.begin(), ms.end());
        afterAnswerMs[feedback] = ms.first();
        latestMs[feedback] = ms.last();
        QStringList all;
        for (double m : qAsConst(ms))
            all << QString::number(m, 'f', 1);
        qInfo().noquote() << QString("feedback %1: next onset %2 ms after the answer (earliest of "
                                     "%3), trial period %4 ms")
                                 .arg(feedback)
                                 .arg(afterAnswerMs[feedback], 0, 'f', 1)
                                 .arg(all.join(", "))
                                 .arg(periodMs);
    }
    // With feedback, none early (nothing plays during the feedback) and none
    // late: within the 6 ms trialsOnDueTime allows.
    const double dueMs = kFeedbackMs + periodMs;
    QVERIFY2(std::abs(afterAnswerMs[1] - dueMs) <= 6 && std::abs(latestMs[1] - dueMs) <= 6,
             qPrintable(QString("with feedback the next onset came %1 to %2 ms after the "
                                "answer (%3 +- 6 expected); without, %4 ms, period %5 ms")
                            .arg(afterAnswerMs[1])
                            .arg(latestMs[1])
                            .arg(dueMs)
                            .arg(afterAnswerMs[0])
                            .arg(periodMs)));
    // Without feedback the onset is one trial period after the answer, and the
    // stream's start-up (measured at 56 to 99 ms) besides.
    QVERIFY2(afterAnswerMs[0] >= periodMs && afterAnswerMs[0] < periodMs + 200,
             qPrintable(QString("without feedback the next onset came %1 ms after the answer, "
                                "period %2 ms")
                            .arg(afterAnswerMs[0])
                            .arg(periodMs)));
}

// Every trial's first interval is heard one period after the key that started
// it ("I am ready" or the answer), and the feedback's 500 ms later with
// feedback; every reaction time is the time from interval 4's recorded end to
// the answer key. The keys are stamped when "pressed" and handled 50 ms
// later, as a busy program would: the times are the keys' own. Allowed: 6
// ms, as the bench measures first onsets within 4 ms of their due times and
// reaction times within 1.5 ms of the recording on both servers (PipeWire's
// position, which runs a quantum ahead of its sink, corrected).
// Times in the recording are taken from the chunks around each sound: a block
// a busy PipeWire graph drops from the recording moves later samples, not
// times.
// Without and with feedback alike, so with feedback each next trial comes
// 500 ms later than without; and with feedback at a period (200 ms) too short
// for a stream made after the feedback: the next trial's stream is made
// during it. (Its first trial, after "I am ready", has no such time and
// starts late, as documented.)
void TestListenerRun::trialsOnDueTime()
{
    constexpr int kAnswers = 3;
    constexpr int kLateMs = 50;
    constexpr double kAllowedMs = 6;
    QElapsedTimer clock;
    clock.start();
    const qint64 baseNs = monotonicNowNs() - clock.nsecsElapsed();
    SinkRecorder rec;
    QVERIFY(rec.start(clock));
    constexpr int kRuns = 3;
    QVector<qint64> cueNs[kRuns];
    QVector<QVector<double>> played;
    QVector<double> reactionMs[kRuns];
    int periodMs[kRuns] = {0, 0, 0};
    for (int run = 0; run < kRuns; ++run) {
        const int feedback = run > 0 ? 1 : 0;
        QTemporaryDir runs;
        MainWindow w;
        w.runJournal->setFolder(runs.path());
        w.show();
        // T = 1000 ms: time for a stream to start before its first interval;
        // the last run T = 200 ms, with the feedback's 500 ms for that.
        w.lineEditDurStd->setText("100");
        w.lineEditDurDev->setText("100");
        w.lineEditSilentInterval->setText(run < 2 ? "900" : "100");
        w.lineEditNReversals->setText("14");
        w.checkBoxSaveData->setChecked(false);
        w.listenerOptions->comboBoxFeedback->setCurrentIndex(feedback);
        QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
        QTest::mouseClick(w.pushButtonGo, Qt::LeftButton);
        SubjectWindow *s = w.subjectWindow;
        QVERIFY(QTest::qWaitForWindowExposed(s));
        periodMs[run] = trialPeriodMs(w.data.silentInterval, w.data.dur);

        auto press = [&, s, run](Qt::Key key, const QString &text) {
            const qint64 at = clock.nsecsElapsed();
            cueNs[run].append(at);
            QTimer::singleShot(kLateMs, Qt::PreciseTimer, s,
                               [s, key, text, stamp = ulong((baseNs + at) / 1000000)] {
                                   QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
                                   e.setTimestamp(stamp);
                                   QCoreApplication::sendEvent(s, &e);
                               });
        };
        int windows = 0;
        connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
            if (index == 1)
                for (int k = 0; k < 4; ++k)
                    played.append(w.intervalSamples(k, w.stimSequence[k]));
            if (index != -1 || ++windows > kAnswers)
                return;
            const int deviant = w.data.stimPosition;
            QTimer::singleShot(150, Qt::PreciseTimer, s, [&, deviant] {
                press(deviant == 2 ? Qt::Key_2 : Qt::Key_3, deviant == 2 ? "2" : "3");
            });
        });
        press(Qt::Key_Space, " ");
        QVERIFY(waitFor([&] { return windows == kAnswers + 1; }, 30000));
        QCOMPARE(w.data.records.size(), kAnswers);
        for (const Record &r : qAsConst(w.data.records))
            reactionMs[run].append(r.reactionTime);
        s->closeWithoutAsking();
    }
    const QVector<float> heard = rec.stop();
    const QVector<Sound> sounds = findSounds(heard, 400);
    QCOMPARE(sounds.size(), kRuns * 4 * (kAnswers + 1));
    QCOMPARE(played.size(), sounds.size());

    double meanStartMs[kRuns] = {0, 0, 0};
    QStringList problems, rows;
    for (int i = 0; i < sounds.size(); ++i) {
        // The stimuli ramp from zero: the interval starts and ends around its
        // first and last non-zero samples.
        const QVector<double> &v = played[i];
        int lead = 0;
        while (lead < v.size() && float(v[lead]) == 0.0f)
            ++lead;
        const int onset = sounds[i].onset - lead;
        const int run = i / (4 * (kAnswers + 1));
        const int feedback = run > 0 ? 1 : 0;
        const int trial = i / 4 % (kAnswers + 1);
        if (i % 4 == 0) {
            const double dueNs =
                cueNs[run][trial] + (periodMs[run] + (trial > 0 ? 500 * feedback : 0)) * 1e6;
            const double errMs = (rec.sampleTimeNearNs(onset) - dueNs) / 1e6;
            meanStartMs[run] += errMs / (kAnswers + 1);
            rows << QString("run %1 (feedback %2, T %3 ms) trial %4 start %5 ms")
                        .arg(run)
                        .arg(feedback)
                        .arg(periodMs[run])
                        .arg(trial)
                        .arg(errMs, 0, 'f', 2);
            if (std::abs(errMs) > kAllowedMs && (run < 2 || trial > 0))
                problems << rows.last();
        } else if (i % 4 == 3 && trial < kAnswers) {
            const double endNs = rec.sampleTimeNearNs(onset + v.size());
            const double trueMs = (cueNs[run][trial + 1] - endNs) / 1e6;
            const double errMs = reactionMs[run][trial] - trueMs;
            rows << QString("run %1 trial %2 reaction time %3 ms, %4 ms from the recorded end")
                        .arg(run)
                        .arg(trial)
                        .arg(reactionMs[run][trial])
                        .arg(trueMs, 0, 'f', 2);
            if (std::abs(errMs) > kAllowedMs)
                problems << rows.last();
        }
    }
    qInfo().noquote() << rows.join("; ");
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    // The server's own offset is the same with and without feedback.
    QVERIFY2(std::abs(meanStartMs[1] - meanStartMs[0]) <= 3,
             qPrintable(QString("first onsets %1 ms (without feedback) and %2 ms (with) from "
                                "their due times")
                            .arg(meanStartMs[0])
                            .arg(meanStartMs[1])));
}

// With feedback the next trial is drawn and its stream started at the
// answer; the sink hears nothing of it before the feedback ends. Left alone,
// it starts on time and is checked as played as built. Stimuli built anew
// during the feedback (a changed level) drop that stream: the trial plays
// the new samples, made when the feedback ends. The listener window closed
// during the feedback drops it too: nothing plays until "I am ready", and the
// trial then keeps the deviant drawn at the answer, one period after the key.
void TestListenerRun::nextTrialMadeDuringFeedback_data()
{
    QTest::addColumn<QString>("during");
    QTest::newRow("nothing") << QString();
    QTest::newRow("stimuli built anew") << QString("rebuild");
    QTest::newRow("listener window closed") << QString("close");
}

void TestListenerRun::nextTrialMadeDuringFeedback()
{
    QFETCH(QString, during);
    QElapsedTimer clock;
    clock.start();
    SinkRecorder rec;
    QVERIFY(rec.start(clock));
    QTemporaryDir runs;
    MainWindow w;
    startRun(w, runs.path(), 1, 14);
    SubjectWindow *s = w.subjectWindow;
    QVERIFY(QTest::qWaitForWindowExposed(s));
    const int periodMs = trialPeriodMs(w.data.silentInterval, w.data.dur);

    qint64 answerNs = -1, cueNs = -1;
    int drawnAtAnswer = 0;
    QVector<double> presented; // the next trial's interval 1, as presented
    int windows = 0;
    connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
        if (index == 1 && answerNs >= 0 && presented.isEmpty()) {
            presented = w.intervalSamples(0, w.stimSequence[0]);
            QCOMPARE(w.data.stimPosition, drawnAtAnswer);
        }
        if (index != -1 || ++windows > 1)
            return;
        later(s, [&] {
            answerNs = clock.nsecsElapsed();
            press(s, w.data.stimPosition == 2 ? Qt::Key_2 : Qt::Key_3);
            drawnAtAnswer = w.data.stimPosition;
            QTimer::singleShot(200, s, [&] {
                if (during == "rebuild") {
                    w.data.levelDbFs -= 10;
                    w.rebuildStimuli();
                } else if (during == "close") {
                    emit s->closeRequested();
                }
            });
        });
    });
    press(s, Qt::Key_Space);
    if (during == "close") {
        QVERIFY(waitFor([&] { return w.runState == MainWindow::RunState::AwaitingReady; }, 5000));
        QTest::qWait(1500);
        QCOMPARE(w.data.nTrials, 1);
        cueNs = clock.nsecsElapsed();
        press(s, Qt::Key_Space);
    }
    QVERIFY(waitFor([&] { return windows == 2; }, 10000));
    QVERIFY(waitFor([&] { return w.playbackChecker->result(2) != nullptr; }, 5000));
    const QVector<float> heard = rec.stop();

    QVERIFY(!presented.isEmpty());
    const QVector<Sound> sounds = findSounds(heard, 400);
    int next = 0;
    while (next < sounds.size() && rec.sampleTimeNearNs(sounds[next].onset) < answerNs)
        ++next;
    QVERIFY(next < sounds.size());
    int lead = 0;
    while (lead < presented.size() && float(presented[lead]) == 0.0f)
        ++lead;
    const int onset = sounds[next].onset - lead;
    const double afterAnswerMs = (rec.sampleTimeNearNs(onset) - answerNs) / 1e6;
    // Nothing before the feedback ends (the window closed: before "I am
    // ready"); on time when left alone, as trialsOnDueTime allows.
    const double dueMs = cueNs >= 0 ? (cueNs - answerNs) / 1e6 + periodMs : kFeedbackMs + periodMs;
    QVERIFY2(afterAnswerMs >= dueMs - 6,
             qPrintable(QString("the next trial began %1 ms after the answer, due at %2 ms")
                            .arg(afterAnswerMs)
                            .arg(dueMs)));
    if (during.isEmpty())
        QVERIFY2(afterAnswerMs <= dueMs + 6,
                 qPrintable(QString("the next trial began %1 ms after the answer, due at %2 ms")
                                .arg(afterAnswerMs)
                                .arg(dueMs)));
    // The samples presented are the ones heard, to the bit.
    QVERIFY(onset >= 0 && onset + presented.size() <= heard.size());
    for (int j = 0; j < presented.size(); ++j)
        QCOMPARE(heard[onset + j], float(presented[j]));
    // And the check was told the same: the trial is found as it was built.
    const TrialCheck *check = w.playbackChecker->result(2);
    QVERIFY(check);
    if (check->checked)
        QVERIFY2(check->playedAsBuilt, qPrintable(check->problem));
    s->closeWithoutAsking();
}

// A run with feedback, full screen, is interrupted after one answer; a fresh
// program resumes it with both choices back in the panel and in force.
void TestListenerRun::resumeRestoresListenerChoices()
{
    QTemporaryDir runs;
    {
        MainWindow w;
        w.listenerOptions->checkBoxFullScreen->setChecked(true);
        startRun(w, runs.path(), 1, 14);
        SubjectWindow *s = w.subjectWindow;
        QVERIFY(QTest::qWaitForWindowExposed(s));
        QVERIFY(s->windowState() & Qt::WindowFullScreen);
        connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
            if (index == -1 && w.data.records.isEmpty())
                later(s, [&] { press(s, w.data.stimPosition == 2 ? Qt::Key_2 : Qt::Key_3); });
        });
        press(s, Qt::Key_Space);
        QVERIFY(waitFor([&] { return w.data.records.size() == 1; }, 10000));
        // Closed during the feedback; the run is kept for later.
        ModalAnswer boxes;
        boxes.setAnswerTexts({"Yes", "<Escape>"});
        s->close();
        QVERIFY(waitFor([&] { return boxes.seen().size() == 2; }, 5000));
        QCOMPARE(boxes.seen()[1].title, QString("Interrupted run"));
        QVERIFY(w.feedbackTimer && !w.feedbackTimer->isActive());
        QTest::qWait(600);
        QCOMPARE(w.data.nTrials, 1); // the next trial, due after the feedback, never came
    }

    MainWindow w;
    w.runJournal->setFolder(runs.path());
    w.show();
    QCOMPARE(w.listenerOptions->comboBoxFeedback->currentIndex(), 0);
    ModalAnswer boxes;
    boxes.setAnswerTexts({"Resume"});
    offerInterruptedRunsIn(w);
    QCOMPARE(boxes.seen().size(), 1);
    SubjectWindow *s = w.subjectWindow;
    QVERIFY(s);
    QCOMPARE(w.listenerOptions->comboBoxFeedback->currentIndex(), 1);
    QVERIFY(w.listenerOptions->checkBoxFullScreen->isChecked());
    QCOMPARE(w.listenerOptions->comboBoxListenerScreen->currentIndex(), 0);
    QCOMPARE(w.data.feedback, 1);
    QVERIFY(s->windowState() & Qt::WindowFullScreen);

    // Feedback is shown after the next answer.
    bool coloured = false;
    connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
        if (index != -1)
            return;
        later(s, [&] {
            // The answered trial's: the next one is drawn during the feedback.
            const int deviant = w.data.stimPosition;
            press(s, deviant == 2 ? Qt::Key_2 : Qt::Key_3);
            const QPushButton *b = deviant == 2 ? s->pushButtonChoice2 : s->pushButtonChoice3;
            coloured = b->styleSheet() == kRight;
        });
    });
    press(s, Qt::Key_Space);
    QVERIFY(waitFor([&] { return w.data.records.size() == 2; }, 10000));
    QVERIFY(coloured);
}

FDMD_TEST_MAIN(TestListenerRun)
#include "tst_listenerrun.moc"
