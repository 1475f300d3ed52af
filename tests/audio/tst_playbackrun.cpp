#include "mainwindow.h"
#include "modalanswer.h"
#include "outputchoice.h"
#include "playbackchecker.h"
#include "pulsesink.h"
#include "responseclock.h"
#include "sinkrecording.h"
#include "soundoptions.h"
#include "soundserver.h"
#include "subjectwindow.h"
#include "testmain.h"
#include "toolkit.h"
#include "trialstream.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

// The check of what was played, through the real program and the test
// server's null sink: three trials, the second clean or hit behind the
// program's back (the sink suspended inside interval 3, its volume at 50 %).
// The check names the trial hit and no other, and on clean trials finds the
// onsets where the test's own recording of the sink does.
class TestPlaybackRun : public QObject
{
    Q_OBJECT

private slots:
    void init() { SKIP_WITHOUT_SOUND_SERVER(); }
    void cleanup();
    void trialHitIsNamed_data();
    void trialHitIsNamed();
    void throughAnInput_data();
    void throughAnInput();
    void repeatWaitsForTheCheck_data();
    void repeatWaitsForTheCheck();

private:
    QString m_cableModule;
};

namespace {
// Trials of 300 ms tones 100 ms apart, played by playWav without a listener.
void setTrials(MainWindow &w)
{
    w.data.fs = w.wavFs = SinkRecorder::kRate;
    w.data.dur = {0.3, 0.3};
    w.data.silentInterval = 0.1;
    const int n = int(0.3 * SinkRecorder::kRate);
    w.data.nSamples = {n, n};
    w.wavStd = QVector<double>(n), w.wavDev = QVector<double>(n);
    for (int i = 0; i < n; ++i) {
        const double ramp = std::min({1.0, i / 400.0, (n - 1 - i) / 400.0});
        w.wavStd[i] = 0.5 * ramp * std::sin(2 * M_PI * 1000.0 * i / SinkRecorder::kRate);
        w.wavDev[i] = 0.5 * ramp * std::sin(2 * M_PI * 1100.0 * i / SinkRecorder::kRate);
    }
    w.data.reversalCount = 0;
    w.data.nReversals = 14;
    w.data.checkPlayback = true;
}

// Plays one trial and waits for its check (a failure ends the test).
void playChecked(MainWindow &w, QSignalSpy &checked)
{
    const int before = checked.count();
    bool ended = false;
    QMetaObject::Connection c = QObject::connect(&w, &MainWindow::soundPlaying, &w,
                                                 [&](int index) { ended = ended || index == -1; });
    w.playWav();
    QTRY_VERIFY_WITH_TIMEOUT(ended, 8000);
    QObject::disconnect(c);
    QTRY_VERIFY_WITH_TIMEOUT(checked.count() > before, 3000);
}
} // namespace

void TestPlaybackRun::trialHitIsNamed_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("problem"); // the second trial's, as a pattern
    QTest::newRow("clean") << ""
                           << "";
    QTest::newRow("sink suspended") << "suspend"
                                    << "samples (added|missing) in interval 3";
    QTest::newRow("volume") << "volume"
                            << "interval 1 -\\d+\\.\\d+ dB from its built level";
}

void TestPlaybackRun::trialHitIsNamed()
{
    QFETCH(QString, fault);
    QFETCH(QString, problem);
    MainWindow w;
    setTrials(w);
    w.startPlaybackCheck();
    QTRY_VERIFY_WITH_TIMEOUT(w.playbackChecker->recording(), 5000);

    QElapsedTimer clock;
    clock.start();
    const double clockZeroNs = double(monotonicNowNs() - clock.nsecsElapsed());
    SinkRecorder rec;
    QVERIFY(rec.start(clock));
    QSignalSpy checked(w.playbackChecker, &PlaybackChecker::trialChecked);
    QVector<TrialCheck> results;
    for (int t = 1; t <= 3; ++t) {
        if (t == 2 && fault == "volume")
            PulseSink::pactl({"set-sink-volume", "testsink", "50%"});
        bool ended = false;
        QMetaObject::Connection c = connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
            ended = ended || index == -1;
            if (t == 2 && index == 3 && fault == "suspend") {
                PulseSink::pactl({"suspend-sink", "testsink", "1"});
                QTest::qWait(100);
                PulseSink::pactl({"suspend-sink", "testsink", "0"});
            }
        });
        w.playWav();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 8000);
        disconnect(c);
        QTRY_COMPARE_WITH_TIMEOUT(checked.count(), t, 3000);
        results << *w.playbackChecker->result(1);
        if (t == 2)
            PulseSink::pactl({"set-sink-volume", "testsink", "100%"});
        QTest::qWait(300);
    }
    const QVector<float> heard = rec.stop();

    for (int t = 0; t < 3; ++t) {
        const TrialCheck &r = results[t];
        if (t == 1 && !problem.isEmpty()) {
            // Hit or, where the source went away with it, not checked:
            // never a claim it was played as built.
            QVERIFY2(!r.playedAsBuilt && (!r.checked || QRegExp(problem).indexIn(r.problem) >= 0),
                     qPrintable(r.problem));
            continue;
        }
        // On PipeWire the monitor's stream goes on delivering after its
        // sink was suspended, but the trial after it is not found whole
        // there: not checked (said so), never named as not played as built.
        if (t == 2 && fault == "suspend" && !r.checked)
            continue;
        QVERIFY2(r.checked, qPrintable(QString("trial %1: %2").arg(t + 1).arg(r.problem)));
        QVERIFY2(r.playedAsBuilt, qPrintable(QString("trial %1: %2").arg(t + 1).arg(r.problem)));
        QCOMPARE(r.worstIoiErrorSamples, 0);
    }
    w.playbackChecker->stopRun();
    if (!problem.isEmpty())
        return;
    // The test's recording: the same onsets on the same clock.
    const QVector<Sound> sounds = findSounds(heard, 1000);
    QCOMPARE(sounds.size(), 12);
    double worstMs = 0;
    for (int t = 0; t < 3; ++t) {
        for (int k = 0; k < 4; ++k) {
            // The ramp's first sample is 0: the interval starts one before.
            const double theirs =
                clockZeroNs + rec.sampleTimeNearNs(sounds[4 * t + k].onset - 1, 20000);
            worstMs = std::max(worstMs, std::abs(results[t].intervals[k].onsetNs - theirs) / 1e6);
        }
    }
    qInfo("onsets: the check against the test's recording at most %.3f ms apart; worst onset "
          "error %.3f ms",
          worstMs, results[0].worstOnsetErrorMs);
    // Each recording times its blocks by their arrivals, which scatter by a
    // few ms on PipeWire (40-ms blocks here, 5-ms ones for parec): up to
    // 3.1 ms apart seen there, 0.7 ms on PulseAudio.
    QVERIFY2(worstMs <= 4.0, qPrintable(QString::number(worstMs)));
}

void TestPlaybackRun::cleanup()
{
    PulseSink::pactl({"set-sink-volume", "testsink", "100%"});
    if (!m_cableModule.isEmpty())
        PulseSink::pactl({"unload-module", m_cableModule});
    m_cableModule.clear();
}

void TestPlaybackRun::throughAnInput_data()
{
    QTest::addColumn<bool>("cable");
    QTest::newRow("a cable: the sink's monitor as an input") << true;
    QTest::newRow("no input chosen") << false;
}

// "Check through: an input", the input chosen from the Sound group's list:
// the trials checked through it, with the chain's latency in the
// description; with no input chosen, the description says not checked.
void TestPlaybackRun::throughAnInput()
{
    QFETCH(bool, cable);
    if (cable) {
        // A source of its own carrying what the sink plays: a loopback
        // cable, as far as the program can tell.
        bool ok = false;
        m_cableModule =
            PulseSink::pactl({"load-module", "module-remap-source", "master=testsink.monitor",
                              "source_name=testinput", "channels=1", "channel_map=mono"},
                             &ok)
                .trimmed();
        if (!ok)
            QSKIP("this server cannot remap a source");
    }
    MainWindow w;
    setTrials(w);
    w.soundOptions->checkBoxCheckPlayback->setChecked(true);
    w.soundOptions->comboBoxCheckThrough->setCurrentIndex(1);
    QVERIFY(w.soundOptions->comboBoxCheckInput->isEnabled());
    w.soundOptions->comboBoxCheckInput->refresh();
    // Inputs only: no sink's monitor is offered.
    for (int i = 0; i < w.soundOptions->comboBoxCheckInput->count(); ++i)
        QVERIFY(!w.soundOptions->comboBoxCheckInput->itemData(i).toString().endsWith(".monitor"));
    const int listed = w.soundOptions->comboBoxCheckInput->findData("testinput");
    QCOMPARE(listed >= 0, cable);
    w.soundOptions->comboBoxCheckInput->setCurrentIndex(std::max(0, listed));
    w.data.checkThrough = w.soundOptions->comboBoxCheckThrough->currentIndex();
    w.data.checkInput = w.soundOptions->comboBoxCheckInput->choice();
    QCOMPARE(w.data.checkInput, cable ? QString("testinput") : QString());
    w.startPlaybackCheck();
    if (!cable) {
        const QJsonObject d = w.playbackChecker->descriptionObject();
        QCOMPARE(d["checked"].toBool(true), false);
        QCOMPARE(d["reason"].toString(), QString("no input chosen"));
        QCOMPARE(w.playbackChecker->statusText(), QString("playback not checked"));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(w.playbackChecker->recording(), 5000);
    QSignalSpy checked(w.playbackChecker, &PlaybackChecker::trialChecked);
    for (int t = 0; t < 3; ++t) {
        playChecked(w, checked);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(300);
    }
    w.playbackChecker->stopRun();
    const QJsonObject d = w.playbackChecker->descriptionObject();
    qInfo("through an input: latency %.3f ms, spread %.3f ms; worst level %.4f dB",
          d["latencyMeanMs"].toDouble(), d["latencySpreadMs"].toDouble(),
          d["worstLevelErrorDb"].toDouble());
    QCOMPARE(d["checked"].toBool(), true);
    QCOMPARE(d["source"].toString(), QString("input testinput"));
    QCOMPARE(d["trialsChecked"].toInt(), 3);
    // Each trial as built, its intervals' latencies within kInputSpreadMs
    // of each other; the run's spread is the recording's timing scatter
    // from trial to trial (a few ms on PipeWire), reported as it is.
    QCOMPARE(d["playedAsBuilt"].toInt(), 3);
    QVERIFY(d.contains("latencyMeanMs") && std::isfinite(d["latencyMeanMs"].toDouble()));
    QVERIFY(d["latencySpreadMs"].toDouble() >= 0);
}

void TestPlaybackRun::repeatWaitsForTheCheck_data()
{
    QTest::addColumn<bool>("suspend");
    QTest::newRow("played as built: scored once checked") << false;
    QTest::newRow("sink suspended: played again") << true;
}

// "Repeat trials not played as built", the answer given the moment the
// answer window opens, long before the trial's check is back: the answer
// waits for it, then is scored, or the trial is played again unscored.
void TestPlaybackRun::repeatWaitsForTheCheck()
{
    QFETCH(bool, suspend);
    MainWindow w;
    w.show();
    w.lineEditDurStd->setText("100");
    w.lineEditDurDev->setText("100");
    w.lineEditSilentInterval->setText("100");
    w.lineEditNReversals->setText("14");
    w.soundOptions->checkBoxCheckPlayback->setChecked(true);
    w.soundOptions->checkBoxRepeatNotPlayedAsBuilt->setChecked(true);
    w.pushButtonView->click();
    w.pushButtonGo->click();
    SubjectWindow *s = w.subjectWindow;
    QVERIFY(s);
    ModalAnswer boxes;
    QSignalSpy failed(&w, &MainWindow::presentationFailed);
    QSignalSpy checked(w.playbackChecker, &PlaybackChecker::trialChecked);
    bool answered = false, heldAtAnswer = false;
    connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
        if (index == 3 && suspend) {
            PulseSink::pactl({"suspend-sink", "testsink", "1"});
            QTest::qWait(100);
            PulseSink::pactl({"suspend-sink", "testsink", "0"});
        }
        if (index != -1 || answered)
            return;
        answered = true;
        QTimer::singleShot(0, s, [&] {
            s->pushButtonChoice2->click();
            heldAtAnswer = w.playbackChecker->holding() && w.data.records.isEmpty() &&
                           !w.playbackChecker->result(1);
        });
    });
    s->pushButtonIAmReady->click();
    QTRY_VERIFY_WITH_TIMEOUT(answered, 8000);
    QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, 5000);
    QVERIFY(heldAtAnswer);
    QTRY_VERIFY_WITH_TIMEOUT(!w.playbackChecker->holding(), 3000);
    const TrialCheck r = *w.playbackChecker->result(1);
    if (!suspend || !r.checked) {
        // Scored once checked, or, where the source went away with the
        // suspension, scored as not checked: never a claim it did not make.
        QVERIFY2(suspend || r.playedAsBuilt, qPrintable(r.problem));
        QTRY_COMPARE_WITH_TIMEOUT(w.data.records.size(), 1, 3000);
        QCOMPARE(w.playbackChecker->trialObject(1)["checked"].toBool(), r.checked);
        QCOMPARE(failed.count(), 0);
        QVERIFY(boxes.seen().isEmpty());
    } else {
        QVERIFY(!r.playedAsBuilt);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 3000);
        QCOMPARE(w.data.records.size(), 0);
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen()[0].title, QString("Warning"));
        QVERIFY2(boxes.seen()[0].text.contains("was not played as built (trial 1: "),
                 qPrintable(boxes.seen()[0].text));
    }
    s->close();
    w.playbackChecker->stopRun();
}

FDMD_TEST_MAIN(TestPlaybackRun)
#include "tst_playbackrun.moc"
