#include "listeneroptions.h"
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
#include <cstring>
#include <mutex>

#include <pulse/pulseaudio.h>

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
    void quickAnswersAreAllChecked();

private:
    QString m_cableModule;
};

namespace {
// The test's own recording of the sink, a libpulse client of its own: each
// block stamped on the monotonic clock in its read callback, on its main
// loop's thread, so that no busy moment of the test's event loop delays a
// stamp (parec read through QProcess on the GUI thread left its stamps up to
// 2.6 ms above their floor on PipeWire; read through a pipe on a thread of
// its own, 0.05-0.1 ms behind the program's arrivals of the same blocks).
// Its fragments are the program's: PipeWire delivered 5-ms ones 0.1 ms
// later than those.
class StampedSinkRecorder
{
public:
    ~StampedSinkRecorder() { stop(); }

    bool start()
    {
        m_loop = pa_threaded_mainloop_new();
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "fdmd test recording");
        pa_context_set_state_callback(m_context, onContext, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_threaded_mainloop_start(m_loop) < 0)
            return false;
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 5000) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_samples.isEmpty())
                    return true;
            }
            QTest::qWait(10);
        }
        return false;
    }

    // Stops recording and returns every sample received.
    QVector<float> stop()
    {
        if (m_loop) {
            pa_threaded_mainloop_lock(m_loop);
            if (m_stream) {
                pa_stream_set_read_callback(m_stream, nullptr, nullptr);
                pa_stream_disconnect(m_stream);
                pa_stream_unref(m_stream);
                m_stream = nullptr;
            }
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            pa_threaded_mainloop_unlock(m_loop);
            pa_threaded_mainloop_stop(m_loop);
            pa_threaded_mainloop_free(m_loop);
            m_loop = nullptr;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_samples;
    }

    // Its blocks' arrivals, as the check keeps the program's.
    Recording arrivals() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Recording r;
        r.rate = SinkRecorder::kRate;
        r.chunks = m_chunks;
        return r;
    }

private:
    static void onContext(pa_context *context, void *self)
    {
        if (pa_context_get_state(context) == PA_CONTEXT_READY)
            pa_operation_unref(pa_context_get_server_info(context, onServer, self));
    }

    static void onServer(pa_context *context, const pa_server_info *info, void *self)
    {
        auto *me = static_cast<StampedSinkRecorder *>(self);
        if (me->m_stream)
            return;
        const bool pipeWire = info && info->server_name && strstr(info->server_name, "PipeWire");
        const pa_sample_spec format = {PA_SAMPLE_FLOAT32LE, uint32_t(SinkRecorder::kRate), 1};
        me->m_stream = pa_stream_new(context, "test recording", &format, nullptr);
        pa_stream_set_read_callback(me->m_stream, onRead, me);
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr);
        attr.fragsize =
            uint32_t(MonitorRecorder::fragmentFrames(SinkRecorder::kRate, pipeWire) * 4);
        pa_stream_connect_record(me->m_stream, "testsink.monitor", &attr, PA_STREAM_ADJUST_LATENCY);
    }

    static void onRead(pa_stream *stream, size_t, void *self)
    {
        auto *me = static_cast<StampedSinkRecorder *>(self);
        const qint64 now = monotonicNowNs();
        const void *data = nullptr;
        size_t bytes = 0;
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            std::lock_guard<std::mutex> lock(me->m_mutex);
            const int n = int(bytes / 4), at = me->m_samples.size();
            me->m_samples.resize(at + n);
            if (data)
                std::memcpy(me->m_samples.data() + at, data, size_t(n) * 4);
            else
                std::fill(me->m_samples.begin() + at, me->m_samples.end(), 0.0f);
            me->m_chunks.append({me->m_samples.size(), now});
            pa_stream_drop(stream);
        }
    }

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    mutable std::mutex m_mutex;
    QVector<float> m_samples;
    QVector<RecordedChunk> m_chunks;
};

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

// How far a recording's time for `frame` lies above the floor of its
// arrivals over frames [from, to], a trial's stretch (between trials, with
// the output's stream gone, PulseAudio's null sink renders further ahead):
// on a null sink, whose clock is the monotonic one, that floor is as near
// the capture as the arrivals tell.
double aboveFloorMs(const Recording &r, qint64 from, qint64 to, qint64 frame, double ns)
{
    double floor = 1e300;
    for (const RecordedChunk &c : r.chunks)
        if (c.endFrame >= from && c.endFrame <= to)
            floor = std::min(floor, double(c.arrivalNs) - double(c.endFrame) * 1e9 / r.rate);
    return (ns - floor - double(frame) * 1e9 / r.rate) / 1e6;
}

// A run of 100-ms intervals 100 ms apart (T = 200 ms) through the window,
// checked, without feedback, up to its listener window.
void startShortRun(MainWindow &w, bool repeatNotPlayedAsBuilt)
{
    w.show();
    w.lineEditDurStd->setText("100");
    w.lineEditDurDev->setText("100");
    w.lineEditSilentInterval->setText("100");
    w.lineEditNReversals->setText("14");
    w.listenerOptions->comboBoxFeedback->setCurrentIndex(0); // none
    w.soundOptions->checkBoxCheckPlayback->setChecked(true);
    w.soundOptions->checkBoxRepeatNotPlayedAsBuilt->setChecked(repeatNotPlayedAsBuilt);
    w.pushButtonView->click();
    w.pushButtonGo->click();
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
                                    << "(samples (added|missing)|the output was suspended) in "
                                       "interval 3";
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

    StampedSinkRecorder rec;
    QVERIFY(rec.start());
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
    // Before the test's recording stops: its 5-ms request gone, PulseAudio's
    // null sink renders further ahead, which moves the monitor's clock.
    const MonitorRecorder &program = w.playbackChecker->recorder();
    const Recording ours = program.snapshot(0, program.framesRecorded(), 0, 0);
    // The run's end times the onsets again, with the arrivals since.
    w.playbackChecker->stopRun();
    const QVector<float> heard = rec.stop();

    for (int t = 0; t < 3; ++t) {
        const TrialCheck &r = results[t];
        if (t == 1 && !problem.isEmpty()) {
            // Named: from the recording, or, where the monitor hears only
            // silence after the suspension (PipeWire), from the server's
            // word that the source was suspended.
            QVERIFY2(r.checked && !r.playedAsBuilt && QRegExp(problem).indexIn(r.problem) >= 0,
                     qPrintable(r.problem));
            continue;
        }
        QVERIFY2(r.checked, qPrintable(QString("trial %1: %2").arg(t + 1).arg(r.problem)));
        QVERIFY2(r.playedAsBuilt, qPrintable(QString("trial %1: %2").arg(t + 1).arg(r.problem)));
        QCOMPARE(r.worstIoiErrorSamples, 0);
    }
    if (!problem.isEmpty())
        return;
    // The test's recording: the same onsets on the same clock.
    const QVector<Sound> sounds = findSounds(heard, 1000);
    QCOMPARE(sounds.size(), 12);
    const Recording theirArrivals = rec.arrivals();
    const QVector<TrialCheck> &retimed = w.playbackChecker->checkedTrials();
    QCOMPARE(retimed.size(), 3);
    double worstMs = 0, oursAboveMs = 0, theirsAboveMs = 0;
    for (int t = 0; t < 3; ++t) {
        for (int k = 0; k < 4; ++k) {
            // The same sample in both: the first not zero, which need not
            // be the interval's first.
            const IntervalCheck &c = retimed[t].intervals[k];
            qint64 lead = 0;
            while (c.frame + lead < ours.endFrame() &&
                   ours.samples[int(c.frame + lead - ours.firstFrame)] == 0.0f)
                ++lead;
            const qint64 at = sounds[4 * t + k].onset - lead;
            const double theirs = recordedFrameNs(theirArrivals, at, 20000);
            worstMs = std::max(worstMs, std::abs(c.onsetNs - theirs) / 1e6);
            const QVector<IntervalCheck> &trial = retimed[t].intervals;
            oursAboveMs =
                std::max(oursAboveMs, aboveFloorMs(ours, trial[0].frame, trial[3].frame + 20000,
                                                   c.frame, c.onsetNs));
            theirsAboveMs =
                std::max(theirsAboveMs, aboveFloorMs(theirArrivals, sounds[4 * t].onset,
                                                     sounds[4 * t + 3].onset + 20000, at, theirs));
        }
    }
    qInfo("onsets: the check against the test's recording at most %.3f ms apart; above the "
          "floor of their trial's arrivals at most %.3f ms (the check's), %.3f ms (the test's); "
          "worst onset error %.3f ms",
          worstMs, oursAboveMs, theirsAboveMs, results[0].worstOnsetErrorMs);
    // Both time their blocks by the floor of their arrivals over seconds:
    // up to 0.053 ms apart seen on PipeWire, 0.046 ms on PulseAudio, and up
    // to 0.11 ms with other programs busy on the machine.
    QVERIFY2(worstMs <= 0.2, qPrintable(QString::number(worstMs)));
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
    startShortRun(w, true);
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

// T = 200 ms and each trial answered the moment its sound ends: the next
// trial plays before the last one's recording is taken, and each is still
// checked, none passed over.
void TestPlaybackRun::quickAnswersAreAllChecked()
{
    MainWindow w;
    startShortRun(w, false);
    SubjectWindow *s = w.subjectWindow;
    QVERIFY(s);
    ModalAnswer boxes; // the listener window's "Do you want to close this window?"
    QSignalSpy checked(w.playbackChecker, &PlaybackChecker::trialChecked);
    const int answers = 4;
    int answered = 0;
    connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
        if (index != -1 || answered == answers)
            return;
        ++answered;
        QTimer::singleShot(0, s, [s] { s->pushButtonChoice2->click(); });
    });
    s->pushButtonIAmReady->click();
    QTRY_COMPARE_WITH_TIMEOUT(answered, answers, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(w.data.records.size(), answers, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(checked.count() >= answers, 5000);
    for (int trial = 1; trial <= answers; ++trial) {
        const TrialCheck *r = w.playbackChecker->result(trial);
        QVERIFY2(r, qPrintable(QString("trial %1 has no check").arg(trial)));
        QVERIFY2(r->checked && r->playedAsBuilt,
                 qPrintable(QString("trial %1: %2").arg(trial).arg(r->problem)));
    }
    s->close();
    w.playbackChecker->stopRun();
}

FDMD_TEST_MAIN(TestPlaybackRun)
#include "tst_playbackrun.moc"
