#include "audiobytes.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "pulsesink.h"
#include "sinkrecording.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <utility>

namespace {
QtMessageHandler previousHandler = nullptr;
int stoppedWarnings = 0;
// Counts the playback's failure reports and passes every message on.
void countStoppedWarnings(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (type == QtWarningMsg && msg == QLatin1String("Audio stopped unexpectedly"))
        ++stoppedWarnings;
    if (previousHandler)
        previousHandler(type, context, msg);
}
} // namespace

// Plays trials through the real null sink and checks, from its monitor, what a
// listener would have heard.
class TestPlayback : public QObject
{
    Q_OBJECT

private:
    // Distinct, never-zero test signals: the standard positive, the deviant
    // negative, both holding a 1.5 that must pass unclipped.
    static QVector<double> signal(int n, double sign)
    {
        QVector<double> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = sign * (0.3 + 0.2 * std::sin(2.0 * M_PI * i / 97.0));
        if (n > 10)
            v[10] = sign * 1.5;
        return v;
    }

    // Short stimuli at the sink's rate so a trial lasts well under a second.
    static void prepare(MainWindow &w, double durS, double silentS)
    {
        w.data.fs = w.wavFs = SinkRecorder::kRate;
        w.data.dur = {durS, durS};
        w.data.silentInterval = silentS;
        const int n = int(durS * SinkRecorder::kRate);
        w.data.nSamples = {n, n};
        w.wavStd = signal(n, 1.0);
        w.wavDev = signal(n, -1.0);
        w.data.reversalCount = 0;
        w.data.nReversals = 14;
        w.intervalIndex = 0;
    }

private slots:
    // Puts back the sink that a failing test may have left removed, so that
    // later tests still find it.
    void cleanup()
    {
        if (previousHandler)
            qInstallMessageHandler(std::exchange(previousHandler, nullptr));
        PulseSink::restore();
    }
    void wholeTrialAsHeard_data();
    void wholeTrialAsHeard();
    void deviceErrorEndsTrial_data();
    void deviceErrorEndsTrial();
    void answerWindowOnSchedule();
};

void TestPlayback::wholeTrialAsHeard_data()
{
    QTest::addColumn<int>("deviantAt");
    QTest::addColumn<double>("durS");
    QTest::addColumn<double>("silentS");
    QTest::addColumn<bool>("overlapping");
    QTest::newRow("deviant 2") << 2 << 0.05 << 0.1 << false;
    QTest::newRow("deviant 3") << 3 << 0.05 << 0.1 << false;
    QTest::newRow("long") << 3 << 0.3 << 0.2 << false;
    // T = 55 ms is shorter than lead and sound (60 ms): each idle report comes
    // after the next tick.
    QTest::newRow("idle after next tick") << 3 << 0.04 << 0.015 << true;
}

void TestPlayback::wholeTrialAsHeard()
{
    QFETCH(int, deviantAt);
    QFETCH(double, durS);
    QFETCH(double, silentS);
    QFETCH(bool, overlapping);

    MainWindow w;
    prepare(w, durS, silentS);
    QElapsedTimer clock;
    clock.start();
    QVector<int> indices;
    QVector<qint64> emittedNs;
    bool clockStartedAtEnd = false;
    int mostSounding = 0;
    connect(&w, &MainWindow::soundPlaying, [&](int index) {
        indices.append(index);
        mostSounding = std::max(mostSounding, w.soundingIntervals.size());
        emittedNs.append(clock.nsecsElapsed());
        if (index == -1)
            clockStartedAtEnd = w.reactionTimer->isValid() && w.reactionTimer->elapsed() < 5;
    });

    SinkRecorder rec;
    QVERIFY2(rec.start(clock), "parec delivered nothing from testsink.monitor");
    w.playWav();
    w.stimSequence = {false, false, false, false};
    w.stimSequence[deviantAt - 1] = true;
    QTRY_VERIFY_WITH_TIMEOUT(indices.contains(-1), 5000);
    QTest::qWait(150);
    const QVector<float> heard = rec.stop();

    QCOMPARE(indices, (QVector<int>{1, 2, 3, 4, -1}));
    QVERIFY(clockStartedAtEnd);
    QVERIFY(w.soundingIntervals.isEmpty());
    QVERIFY(!w.intervalTimer->isActive());
    QCOMPARE(mostSounding > 1, overlapping);

    const int n = w.data.nSamples[0];
    const QVector<Sound> sounds = findSounds(heard, 200);
    QCOMPARE(sounds.size(), 4);
    const int periodSamples = trialPeriodMs(silentS, w.data.dur) * SinkRecorder::kRate / 1000;
    for (int k = 0; k < 4; ++k) {
        const QVector<double> &meant = (k + 1 == deviantAt) ? w.wavDev : w.wavStd;
        int wrong = 0;
        for (int i = 0; i < n && sounds[k].onset + i < heard.size(); ++i)
            wrong += heard[sounds[k].onset + i] != float(meant[i]);
        // A stream that starts while another still plays makes the server
        // rewrite what it had mixed ahead, and the monitor then now and then
        // garbles a few samples of the recording; the sample-exact check is
        // left to the rows whose sounds do not overlap.
        if (!overlapping)
            QVERIFY2(sounds[k].length == n && wrong == 0,
                     qPrintable(QString("interval %1: heard %2 of %3 samples, %4 differ from the "
                                        "%5 (first heard %6)")
                                    .arg(k + 1)
                                    .arg(sounds[k].length)
                                    .arg(n)
                                    .arg(wrong)
                                    .arg(k + 1 == deviantAt ? "deviant" : "standard")
                                    .arg(heard[sounds[k].onset])));
        if (k > 0) {
            const double errMs = (sounds[k].onset - sounds[k - 1].onset - periodSamples) * 1000.0 /
                                 SinkRecorder::kRate;
            QVERIFY2(std::abs(errMs) <= 20.0,
                     qPrintable(QString("onset %1 is %2 ms off one period after onset %3 "
                                        "(tolerance 20 ms)")
                                    .arg(k + 1)
                                    .arg(errMs)
                                    .arg(k)));
        }
    }
    // The answer window opens only once the fourth sound has been played out.
    const double fourthEndNs = rec.sampleTimeNs(sounds[3].onset + sounds[3].length);
    const double lateMs = (emittedNs.last() - fourthEndNs) / 1e6;
    QVERIFY2(lateMs > -15 && lateMs < 40,
             qPrintable(QString("soundPlaying(-1) came %1 ms after the fourth sound's last sample "
                                "(allowed -15 to 40 ms)")
                            .arg(lateMs)));
}

void TestPlayback::deviceErrorEndsTrial_data()
{
    QTest::addColumn<double>("fs");
    QTest::addColumn<int>("dropAt"); // interval during which the sink goes; 0: none
    QTest::addColumn<QVector<int>>("announced");
    // Above PulseAudio's highest rate: the first output fails to open.
    QTest::newRow("rate the sink refuses") << 500000.0 << 0 << QVector<int>{1};
    // The stream loses its sink while it plays; the server says nothing.
    QTest::newRow("sink removed during the second") << 40000.0 << 2 << QVector<int>{1, 2};
    QTest::newRow("sink removed during the fourth") << 40000.0 << 4 << QVector<int>{1, 2, 3, 4};
}

// A sound that fails ends its trial at once: no answer window, no reaction
// time, the trial not counted, every sound stopped, and one box for the
// experimenter.
void TestPlayback::deviceErrorEndsTrial()
{
    QFETCH(double, fs);
    QFETCH(int, dropAt);
    QFETCH(QVector<int>, announced);

    MainWindow w;
    prepare(w, 0.3, 0.2);
    w.data.fs = w.wavFs = fs;
    QVector<int> indices;
    bool dropped = false;
    connect(&w, &MainWindow::soundPlaying, [&](int index) {
        indices.append(index);
        if (index == dropAt)
            dropped = PulseSink::drop();
    });
    QSignalSpy failed(&w, &MainWindow::presentationFailed);
    ModalAnswer boxes;
    stoppedWarnings = 0;
    previousHandler = qInstallMessageHandler(countStoppedWarnings);
    w.playWav();
    QTRY_VERIFY_WITH_TIMEOUT(failed.count() == 1, 5000);
    // Nothing more comes of the failed trial, and nothing retries on its own.
    QTest::qWait(3 * trialPeriodMs(w.data.silentInterval, w.data.dur));
    qInstallMessageHandler(std::exchange(previousHandler, nullptr));

    QCOMPARE(dropped, dropAt > 0);
    QCOMPARE(indices, announced);
    QCOMPARE(stoppedWarnings, 1);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    QCOMPARE(boxes.seen()[0].text, soundFailedText());
    QVERIFY(!w.reactionTimer->isValid());
    QCOMPARE(w.data.nTrials, 0);
    QVERIFY(w.runState == MainWindow::RunState::AwaitingReady);
    QVERIFY(w.soundingIntervals.isEmpty());
    QVERIFY(w.audioOutput == nullptr);
    QVERIFY(!w.intervalTimer->isActive());
    QVERIFY(!w.healthTimer->isActive());
    QVERIFY(!w.endTimer->isActive());
}

// With nothing recording the sink, the server may report the end of a sound
// early, late or never; the answer window must still open when the fourth
// sound is over, not when its output is finally checked (300 ms later).
void TestPlayback::answerWindowOnSchedule()
{
    MainWindow w;
    prepare(w, 0.05, 0.1);
    const int periodMs = trialPeriodMs(w.data.silentInterval, w.data.dur);
    // Four periods, then the silent lead and the 50 ms sound.
    const double dueMs = 4.0 * periodMs + 1000 * kLeadInSeconds + 50;
    QElapsedTimer clock;
    qint64 endNs = 0;
    connect(&w, &MainWindow::soundPlaying, [&](int index) {
        if (index == -1)
            endNs = clock.nsecsElapsed();
    });
    for (int trial = 0; trial < 3; ++trial) {
        endNs = 0;
        w.intervalIndex = 0;
        clock.start();
        w.playWav();
        QTRY_VERIFY_WITH_TIMEOUT(endNs > 0, 5000);
        const double endMs = endNs / 1e6;
        QVERIFY2(endMs > dueMs - 2 && endMs < dueMs + 30,
                 qPrintable(QString("trial %1: soundPlaying(-1) came %2 ms after playWav, the "
                                    "fourth sound ends at %3 ms (allowed -2 to +30 ms)")
                                .arg(trial + 1)
                                .arg(endMs)
                                .arg(dueMs)));
        QTRY_VERIFY_WITH_TIMEOUT(w.soundingIntervals.isEmpty(), 2000);
    }
}

QTEST_MAIN(TestPlayback)
#include "tst_playback.moc"
