#include "audiobytes.h"
#include "filedialoganswer.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "pulsesink.h"
#include "resultsfile.h"
#include "sinkrecording.h"
#include "subjectwindow.h"
#include "testmain.h"
#include "trialplayer.h"
#include "trialsound.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAudioOutput>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCharts/QLineSeries>
#include <QtTest>

#include <cmath>

// What can go wrong in a run driven through the real windows and the real
// sound server: a panel changed after "View", a sound device that vanishes,
// answers that come when none is due, a listener window closed mid-trial.
class TestRunFaults : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void goPlaysThePanel();
    void failedSoundIsPlayedAgain_data();
    void failedSoundIsPlayedAgain();
    void answersOnlyWhenDue();
    void closingListenerStopsPlayback();
    void askingToCloseStopsTrial();
    void goWithoutOutputDevice();
};

namespace {
// Short stimuli and pauses, so that a trial takes about half a second.
void shortRun(MainWindow &w, int nReversals = 14)
{
    w.lineEditDurStd->setText("50");
    w.lineEditDurDev->setText("50");
    w.lineEditSilentInterval->setText("80");
    w.lineEditNReversals->setText(QString::number(nReversals));
    w.lineEditNReversalsToCalc->setText("1");
}

// "View" and "Go" on a run of 300 ms sounds, long enough to be cut: the
// listener window, or null.
SubjectWindow *openLongSoundsRun(MainWindow &w)
{
    w.show();
    shortRun(w);
    w.lineEditDurStd->setText("300");
    w.lineEditDurDev->setText("300");
    w.pushButtonView->click();
    w.pushButtonGo->click();
    return w.subjectWindow;
}

// Answers every trial in the listener window as soon as its answer window
// opens: right when `right` says so, or not at all once `answering` is off.
struct Listener
{
    MainWindow *w = nullptr;
    bool answering = true;
    std::function<bool()> right = [] { return true; };
    int trialsEnded = 0;

    void attach(MainWindow &window)
    {
        w = &window;
        QObject::connect(w, &MainWindow::soundPlaying, w, [this](int index) {
            if (index != -1)
                return;
            ++trialsEnded;
            if (!answering)
                return;
            const int deviant = w->data.stimPosition;
            const int choice = right() ? deviant : 5 - deviant;
            SubjectWindow *s = w->subjectWindow;
            QTimer::singleShot(0, s, [s, choice] {
                (choice == 2 ? s->pushButtonChoice2 : s->pushButtonChoice3)->click();
            });
        });
    }
};

// Sounds in a recording that may have been resampled by the server: runs of
// samples above a small floor, separated by at least `minGap` quiet samples.
QVector<Sound> findLoudSounds(const QVector<float> &rec, int minGap, float floor = 1e-3f)
{
    QVector<float> gated(rec.size());
    for (int i = 0; i < rec.size(); ++i)
        gated[i] = std::abs(rec[i]) > floor ? rec[i] : 0.0f;
    return findSounds(gated, minGap);
}

// Frequency of a steady tone from its rising zero crossings (interpolated),
// over the middle of the sound.
double toneFrequency(const QVector<float> &rec, const Sound &s, int rate)
{
    const int from = s.onset + s.length / 10;
    const int to = s.onset + s.length - s.length / 10;
    double first = -1, last = -1;
    int crossings = 0;
    for (int i = from; i < to; ++i) {
        if (rec[i - 1] < 0 && rec[i] >= 0) {
            const double t = i - 1 + rec[i - 1] / (rec[i - 1] - rec[i]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}
} // namespace

void TestRunFaults::cleanup()
{
    PulseSink::restore();
    PulseSink::waitForDefaultDevice(true);
}

// Carrier, duration and rate changed after "View": "Go" must play (and draw)
// what the panel now says, at the rate the samples were built at.
void TestRunFaults::goPlaysThePanel()
{
    MainWindow w;
    w.show();
    {
        ModalAnswer none; // no conflict box: the sound type changes first
        w.comboBoxSoundType->setCurrentIndex(0);
        w.comboBoxMainParameter->setCurrentIndex(0);
        QVERIFY(none.seen().isEmpty());
    }
    shortRun(w);
    w.pushButtonView->click();
    w.lineEditCfStd->setText("2000");
    w.lineEditCfDev->setText("2000");
    w.lineEditDurStd->setText("100");
    w.lineEditDurDev->setText("100");
    w.lineEditFs->setText("44100");
    w.pushButtonGo->click();
    QVERIFY(w.subjectWindow);
    QCOMPARE(w.wavFs, 44100.0);
    QCOMPARE(w.wavStd.size(), 4410);
    // The waveform chart is drawn at the new rate: 50 ms are 2205 points.
    QCOMPARE(w.seriesWavStd->count(), 2205);
    QVERIFY(std::abs(w.seriesWavStd->at(1).x() - 1000.0 / 44100) < 1e-9);

    Listener listener;
    listener.attach(w);
    // The carrier each interval should have: the deviant's in its interval.
    QVector<double> meant;
    connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
        if (index >= 1)
            meant.append(w.stimSequence[index - 1] ? w.data.cf[1] : w.data.cf[0]);
        // The listener answers the first trial only; the second then waits.
        if (index == -1 && listener.trialsEnded == 1)
            listener.answering = false;
    });
    QElapsedTimer clock;
    clock.start();
    SinkRecorder rec;
    QVERIFY(rec.start(clock));
    w.subjectWindow->pushButtonIAmReady->click();
    QTRY_VERIFY_WITH_TIMEOUT(listener.trialsEnded == 2, 10000);
    QTest::qWait(100);
    const QVector<float> heard = rec.stop();

    const QVector<Sound> sounds = findLoudSounds(heard, 400);
    QCOMPARE(sounds.size(), 8);
    QCOMPARE(meant.size(), 8);
    for (int k = 0; k < 8; ++k) {
        const double ms = sounds[k].length * 1000.0 / SinkRecorder::kRate;
        const double hz = toneFrequency(heard, sounds[k], SinkRecorder::kRate);
        QVERIFY2(std::abs(ms - 100.0) < 1.5 && std::abs(hz / meant[k] - 1) < 0.002,
                 qPrintable(QString("interval %1: heard %2 ms at %3 Hz, the panel asks for 100 ms "
                                    "at %4 Hz (tolerance 1.5 ms, 0.2 %)")
                                .arg(k + 1)
                                .arg(ms)
                                .arg(hz)
                                .arg(meant[k])));
    }
}

void TestRunFaults::failedSoundIsPlayedAgain_data()
{
    QTest::addColumn<bool>("deviceBack");
    QTest::newRow("device back before the retry") << true;
    QTest::newRow("device still missing at the retry") << false;
}

// The sink vanishes during trial 2: that trial is not scored, the
// experimenter is told once, and "I am ready" plays it again, with the same
// deviant value, through fresh outputs.
void TestRunFaults::failedSoundIsPlayedAgain()
{
    QFETCH(bool, deviceBack);
    MainWindow w;
    w.show();
    shortRun(w);
    w.pushButtonView->click();
    w.pushButtonGo->click();
    SubjectWindow *s = w.subjectWindow;
    QVERIFY(s);
    Listener listener;
    listener.attach(w);
    int trialStarts = 0;
    double valueAtFailure = -1;
    connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
        if (index == 1)
            ++trialStarts;
        if (index == 2 && trialStarts == 2) {
            valueAtFailure = w.data.md[1];
            QVERIFY(PulseSink::drop());
        }
    });
    QSignalSpy failed(&w, &MainWindow::presentationFailed);
    ModalAnswer boxes;
    boxes.setBeforeAnswer([&](const ModalAnswer::Seen &) {
        // Nothing may be offered to the listener before the box is answered.
        QCOMPARE(failed.count(), boxes.seen().size() - 1);
        if (deviceBack) {
            PulseSink::restore();
            QVERIFY(PulseSink::waitForDefaultDevice(true));
        }
    });

    s->pushButtonIAmReady->click();
    QTRY_VERIFY_WITH_TIMEOUT(failed.count() == 1, 10000);
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    QCOMPARE(boxes.seen()[0].text, soundFailedText());
    QCOMPARE(listener.trialsEnded, 1);
    QCOMPARE(w.data.records.size(), 1);
    QCOMPARE(w.data.nTrials, 1);
    QCOMPARE(w.trendY.size(), 1);
    QCOMPARE(w.data.md[1], valueAtFailure);
    QVERIFY(s->pushButtonIAmReady->isVisible());
    QVERIFY(s->isEnabled());
    QVERIFY(!s->pushButtonChoice2->isEnabled() && !s->pushButtonChoice3->isEnabled());
    // It waits for the listener: nothing is retried on its own.
    QTest::qWait(1000);
    QCOMPARE(trialStarts, 2);
    QCOMPARE(failed.count(), 1);

    if (!deviceBack) {
        // Each press fails the same way, with one box per press.
        s->pushButtonIAmReady->click();
        QTRY_VERIFY_WITH_TIMEOUT(failed.count() == 2, 10000);
        QCOMPARE(boxes.seen().size(), 2);
        QCOMPARE(w.data.records.size(), 1);
        // Closing the listener window ends the run.
        boxes.setBeforeAnswer(nullptr);
        boxes.setAnswer(QMessageBox::Yes);
        s->close();
        QTRY_VERIFY_WITH_TIMEOUT(w.isEnabled(), 5000);
        QVERIFY(w.runState == MainWindow::RunState::Idle);
        QCOMPARE(w.data.records.size(), 1);
        return;
    }

    listener.answering = false;
    QElapsedTimer clock;
    clock.start();
    SinkRecorder rec;
    QVERIFY(rec.start(clock));
    const int ended = listener.trialsEnded;
    s->pushButtonIAmReady->click();
    QTRY_VERIFY_WITH_TIMEOUT(listener.trialsEnded == ended + 1, 10000);
    QTest::qWait(100);
    const QVector<float> heard = rec.stop();
    const QVector<Sound> sounds = findSounds(heard, 200);
    QCOMPARE(sounds.size(), 4);
    for (const Sound &sound : sounds)
        QCOMPARE(sound.length, w.data.nSamples[0]);
    QCOMPARE(w.data.md[1], valueAtFailure);

    s->pushButtonChoice2->click();
    QCOMPARE(w.data.records.size(), 2);
    QCOMPARE(w.data.records[1].parameterValue, valueAtFailure);
    QCOMPARE(boxes.seen().size(), 1);
}

// Answers are taken only in a presented trial's answer window, once; the
// records and the file hold exactly the trials that were played.
void TestRunFaults::answersOnlyWhenDue()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("run.txt");
    MainWindow w;
    w.show();
    shortRun(w, 2);
    w.checkBoxSaveData->setChecked(true);
    w.pushButtonView->click();
    w.pushButtonGo->click();
    SubjectWindow *s = w.subjectWindow;
    QVERIFY(s);
    QAccessible::setActive(true);
    const auto press = [](QPushButton *b) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b);
        if (a && a->actionInterface())
            a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };

    QStringList problems;
    int trials = 0;
    connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
        if (index == 2) {
            // While the intervals play: through the signal and the buttons.
            emit s->subjectResponded(3);
            press(s->pushButtonChoice2);
        }
        if (index != -1)
            return;
        ++trials;
        // Right, wrong, right: two reversals end the run after three trials.
        const int deviant = w.data.stimPosition;
        const int choice = trials == 2 ? 5 - deviant : deviant;
        QTimer::singleShot(0, s, [&, s, choice] {
            (choice == 2 ? s->pushButtonChoice2 : s->pushButtonChoice3)->click();
            if (s->pushButtonChoice2->isEnabled() || s->pushButtonChoice3->isEnabled())
                problems << "a choice button stays enabled after the answer";
            // A second answer in the same window.
            emit s->subjectResponded(choice);
            emit s->subjectResponded(5 - choice);
        });
    });
    QSignalSpy done(&w, &MainWindow::doneDataCollection);
    FileDialogAnswer dialogs({path});
    // The same kind of press starts the run: it reaches buttons that are due.
    press(s->pushButtonIAmReady);
    QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, 15000);
    QCOMPARE(trials, 3);
    const QVector<Record> records = w.data.records;
    QCOMPARE(records.size(), 3);

    // After the run: the hidden buttons, pressed as a screen reader would.
    QVERIFY(!s->pushButtonChoice2->isEnabled() && !s->pushButtonChoice3->isEnabled());
    press(s->pushButtonChoice2);
    press(s->pushButtonChoice3);
    emit s->subjectResponded(2);
    QTest::qWait(300); // an accessible press clicks after a short animation
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    QCOMPARE(w.data.records.size(), 3);
    QCOMPARE(w.data.nTrials, 3);
    QCOMPARE(done.count(), 1);
    QVERIFY(dialogs.seen().isEmpty()); // not while the listener's window is open
    {
        ModalAnswer yes(QMessageBox::Yes);
        s->pushButtonDone->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 5000);
    QCOMPARE(dialogs.seen().size(), 1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), resultsText(records, 1, 1000.0));
    QCOMPARE(records[0].correctness, true);
    QCOMPARE(records[1].correctness, false);
    QCOMPARE(records[2].correctness, true);
}

// The listener closes the window in the middle of a trial: nothing sounds
// after that, no timer runs on, no output stays open, and the main window is
// usable again.
void TestRunFaults::closingListenerStopsPlayback()
{
    MainWindow w;
    SubjectWindow *s = openLongSoundsRun(w);
    QVERIFY(s);
    QVector<int> indices;
    QElapsedTimer clock;
    clock.start();
    qint64 closedNs = 0;
    ModalAnswer boxes(QMessageBox::Yes);
    connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
        indices.append(index);
        if (index == 2)
            QTimer::singleShot(100, s, [&, s] {
                closedNs = clock.nsecsElapsed();
                s->close();
            });
    });
    SinkRecorder rec;
    QVERIFY(rec.start(clock));
    s->pushButtonIAmReady->click();
    QTRY_VERIFY_WITH_TIMEOUT(closedNs > 0 && w.isEnabled(), 10000);
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Confirmation MessageBox"));
    // Long enough for the rest of the trial to have played.
    QTest::qWait(3 * trialPeriodMs(w.data.silentInterval, w.data.dur));
    const QVector<float> heard = rec.stop();

    QCOMPARE(indices, (QVector<int>{1, 2}));
    QVERIFY(!w.trialSound->player());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.findChildren<TrialPlayer *>().isEmpty());
    QVERIFY(w.findChildren<QAudioOutput *>().isEmpty());
    QVERIFY(w.pushButtonView->isEnabled());
    QCOMPARE(w.data.nTrials, 0);
    QCOMPARE(w.data.records.size(), 0);
    // The second sound is cut where the window closed; nothing follows it.
    const QVector<Sound> sounds = findSounds(heard, 200);
    QVERIFY2(sounds.size() == 2, qPrintable(QString("%1 sounds heard").arg(sounds.size())));
    const double lastEndNs = rec.sampleTimeNs(sounds.last().onset + sounds.last().length);
    QVERIFY2(lastEndNs < closedNs + 60e6,
             qPrintable(QString("sound went on %1 ms after the close (allowed 60 ms)")
                            .arg((lastEndNs - closedNs) / 1e6)));
}

// The listener asks to close the window mid-trial and then stays: the sound
// stops as the question is asked, nothing plays while it is open, and after
// "No" the trial is played again, unscored the first time.
void TestRunFaults::askingToCloseStopsTrial()
{
    MainWindow w;
    SubjectWindow *s = openLongSoundsRun(w);
    QVERIFY(s);
    QVector<int> indices;
    QElapsedTimer clock;
    clock.start();
    qint64 askedNs = 0;
    qint64 answeredNs = 0;
    ModalAnswer boxes(QMessageBox::No);
    // The listener thinks it over for a second.
    boxes.setBeforeAnswer([&](const ModalAnswer::Seen &) {
        QTest::qWait(1000);
        answeredNs = clock.nsecsElapsed();
    });
    connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
        indices.append(index);
        if (index == 2 && askedNs == 0)
            QTimer::singleShot(100, s, [&, s] {
                askedNs = clock.nsecsElapsed();
                s->close();
            });
    });
    SinkRecorder rec;
    QVERIFY(rec.start(clock));
    s->pushButtonIAmReady->click();
    QTRY_VERIFY_WITH_TIMEOUT(answeredNs > 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(s->pushButtonIAmReady->isVisible(), 2000);
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Confirmation MessageBox"));
    QVERIFY(s->isVisible());
    QVERIFY(!s->pushButtonChoice2->isVisible());
    QCOMPARE(w.data.nTrials, 0);
    QCOMPARE(w.data.records.size(), 0);
    QCOMPARE(indices, (QVector<int>{1, 2}));

    // "I am ready" plays the trial again, whole.
    s->pushButtonIAmReady->click();
    QTRY_VERIFY_WITH_TIMEOUT(indices.size() == 7, 10000);
    QCOMPARE(indices, (QVector<int>{1, 2, 1, 2, 3, 4, -1}));
    QTest::qWait(300);
    const QVector<float> heard = rec.stop();
    QCOMPARE(w.data.nTrials, 1);

    const QVector<Sound> sounds = findSounds(heard, 200);
    QVERIFY2(sounds.size() == 6, qPrintable(QString("%1 sounds heard").arg(sounds.size())));
    const double cutNs = rec.sampleTimeNs(sounds[1].onset + sounds[1].length);
    QVERIFY2(cutNs < askedNs + 100e6,
             qPrintable(QString("sound went on %1 ms after the question (allowed 100 ms)")
                            .arg((cutNs - askedNs) / 1e6)));
    const double nextNs = rec.sampleTimeNs(sounds[2].onset);
    QVERIFY2(nextNs > answeredNs,
             qPrintable(QString("a sound began %1 ms before the answer to the question")
                            .arg((answeredNs - nextNs) / 1e6)));
    ModalAnswer yes(QMessageBox::Yes);
    s->close();
}

// No device at "Go": one box naming the format, and no listener window.
void TestRunFaults::goWithoutOutputDevice()
{
    MainWindow w;
    w.show();
    w.pushButtonView->click();
    QVERIFY(PulseSink::drop());
    QVERIFY(PulseSink::waitForDefaultDevice(false));
    ModalAnswer boxes;
    w.pushButtonGo->click();
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    QCOMPARE(boxes.seen()[0].text, noOutputDeviceText(40000));
    QVERIFY(boxes.seen()[0].text.contains("mono 32-bit floating-point samples at 40000 Hz"));
    QVERIFY(!w.subjectWindow);
    QVERIFY(w.isEnabled());
    QVERIFY(w.pushButtonGo->isEnabled());
}

FDMD_TEST_MAIN(TestRunFaults)
#include "tst_runfaults.moc"
