#include "audiobytes.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "outputchoice.h"
#include "pulsesink.h"
#include "sinkrecording.h"
#include "testmain.h"
#include "toolkit.h"
#include "trialplayer.h"
#include "trialsound.h"
#include "trialstream.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>
#include <utility>

namespace {
// Resident memory of this process in bytes.
qint64 residentBytes()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().split(' ').value(1).toLongLong() * 4096;
}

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
        PulseSink::waitForDefaultDevice(true);
    }
    void wholeTrialAsHeard_data();
    void wholeTrialAsHeard();
    void deviceErrorEndsTrial_data();
    void deviceErrorEndsTrial();
    void answerWindowOnSchedule();
    void longSilenceCostsNoMemory();
    void busyLoopAsStreamBegins();
};

void TestPlayback::wholeTrialAsHeard_data()
{
    QTest::addColumn<int>("deviantAt");
    QTest::addColumn<double>("durS");
    QTest::addColumn<double>("silentS");
    QTest::newRow("deviant 2") << 2 << 0.05 << 0.1;
    QTest::newRow("deviant 3") << 3 << 0.05 << 0.1;
    QTest::newRow("long") << 3 << 0.3 << 0.2;
    // T = 55 ms, shorter than a fresh stream's start-up: one stream for the
    // trial keeps even these onsets on the sample.
    QTest::newRow("15 ms silent interval") << 3 << 0.04 << 0.015;
}

void TestPlayback::wholeTrialAsHeard()
{
    QFETCH(int, deviantAt);
    QFETCH(double, durS);
    QFETCH(double, silentS);

    MainWindow w;
    prepare(w, durS, silentS);
    QElapsedTimer clock;
    clock.start();
    QVector<int> indices;
    QVector<qint64> emittedNs;
    bool clockStartedAtEnd = false;
    connect(&w, &MainWindow::soundPlaying, [&](int index) {
        indices.append(index);
        emittedNs.append(clock.nsecsElapsed());
        if (index == -1)
            clockStartedAtEnd = w.reactionTimer->isValid() && w.reactionTimer->elapsed() < 5;
    });

    // A seed that puts the deviant where the row wants it: the trial's stream
    // is made as it starts.
    quint32 seed = 1;
    for (; seed < 100; ++seed) {
        seedRandom(seed);
        if (randomInteger(2, 3) == deviantAt)
            break;
    }
    seedRandom(seed);
    SinkRecorder rec;
    QVERIFY2(rec.start(clock), "parec delivered nothing from testsink.monitor");
    w.playWav();
    QCOMPARE(w.data.stimPosition, deviantAt);
    QTRY_VERIFY_WITH_TIMEOUT(indices.contains(-1), 5000);
    QTest::qWait(150);
    const QVector<float> heard = rec.stop();

    QCOMPARE(indices, (QVector<int>{1, 2, 3, 4, -1}));
    QVERIFY(clockStartedAtEnd);
    QVERIFY(!w.trialSound->player());
    // The finished stream plays out its silence a moment, then closes.
    QTRY_VERIFY_WITH_TIMEOUT(w.findChildren<TrialPlayer *>().isEmpty(), 1000);

    const int n = w.data.nSamples[0];
    const QVector<Sound> sounds = findSounds(heard, 200);
    QCOMPARE(sounds.size(), 4);
    const int periodMs = trialPeriodMs(silentS, w.data.dur);
    for (int k = 0; k < 4; ++k) {
        // Each interval its own samples (with "new in every interval" each
        // standard is a noise sample of its own).
        const QVector<double> &meant = w.intervalSamples(k, k + 1 == deviantAt);
        int wrong = 0;
        for (int i = 0; i < n && sounds[k].onset + i < heard.size(); ++i)
            wrong += heard[sounds[k].onset + i] != float(meant[i]);
        QVERIFY2(sounds[k].length == n && wrong == 0,
                 qPrintable(QString("interval %1: heard %2 of %3 samples, %4 differ from the "
                                    "%5 (first heard %6)")
                                .arg(k + 1)
                                .arg(sounds[k].length)
                                .arg(n)
                                .arg(wrong)
                                .arg(k + 1 == deviantAt ? "deviant" : "standard")
                                .arg(heard[sounds[k].onset])));
        // Every inter-onset interval is the period, to the sample.
        if (k > 0) {
            const qint64 meantIoi = intervalOnsetFrame(k, periodMs, SinkRecorder::kRate) -
                                    intervalOnsetFrame(k - 1, periodMs, SinkRecorder::kRate);
            QVERIFY2(sounds[k].onset - sounds[k - 1].onset == meantIoi,
                     qPrintable(QString("onset %1 came %2 samples after onset %3, one period is "
                                        "%4 samples")
                                    .arg(k + 1)
                                    .arg(sounds[k].onset - sounds[k - 1].onset)
                                    .arg(k)
                                    .arg(meantIoi)));
        }
        // The listener's button lights as the interval is heard.
        const double buttonMs = (emittedNs[k] - rec.sampleTimeNs(sounds[k].onset)) / 1e6;
        QVERIFY2(std::abs(buttonMs) <= 20.0,
                 qPrintable(QString("soundPlaying(%1) came %2 ms after the interval's recorded "
                                    "onset (tolerance 20 ms)")
                                .arg(k + 1)
                                .arg(buttonMs)));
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
    // Above the server's highest rate: the output fails to open, and nothing
    // is heard, so no interval is announced.
    QTest::newRow("rate the sink refuses") << 5000000.0 << 0 << QVector<int>{};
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
    QVERIFY(!w.trialSound->player());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.findChildren<QAudioOutput *>().isEmpty());
}

// With nothing recording the sink, the server takes the sound in large blocks
// and an idle null sink starts a new stream only once it has played out what
// it had prepared. The buttons and the answer window still follow the sound:
// one period apart, and the answer window the fourth sound's 50 ms after its
// button.
void TestPlayback::answerWindowOnSchedule()
{
    MainWindow w;
    prepare(w, 0.05, 0.1);
    const int periodMs = trialPeriodMs(w.data.silentInterval, w.data.dur);
    QElapsedTimer clock;
    clock.start();
    QVector<qint64> atNs;
    connect(&w, &MainWindow::soundPlaying, [&](int) { atNs.append(clock.nsecsElapsed()); });
    for (int trial = 0; trial < 3; ++trial) {
        atNs.clear();
        w.intervalIndex = 0;
        w.playWav();
        QTRY_VERIFY_WITH_TIMEOUT(atNs.size() == 5, 8000);
        QStringList gaps;
        bool good = true;
        for (int k = 1; k < 5; ++k) {
            const double ms = (atNs[k] - atNs[k - 1]) / 1e6;
            const double meant = k < 4 ? periodMs : 50;
            good = good && std::abs(ms - meant) <= 20;
            gaps << QString("%1 (meant %2)").arg(ms, 0, 'f', 1).arg(meant);
        }
        QVERIFY2(good, qPrintable(QString("trial %1: ms between the buttons and the answer window: "
                                          "%2 (tolerance 20 ms)")
                                      .arg(trial + 1)
                                      .arg(gaps.join(", "))));
        QVERIFY(w.reactionTimer->isValid() && w.reactionTimer->elapsed() < 100);
        QTRY_VERIFY_WITH_TIMEOUT(w.findChildren<TrialPlayer *>().isEmpty(), 2000);
    }
}

// A 60 s silent interval at 192 kHz: its samples would take 46 MB, but silence
// is made as the output reads it, so the program grows by far less while the
// trial plays.
void TestPlayback::longSilenceCostsNoMemory()
{
    MainWindow w;
    const int rate = 192000;
    prepare(w, 0.6, 60.0);
    const int n = int(0.6 * rate);
    w.data.fs = w.wavFs = rate;
    w.data.nSamples = {n, n};
    w.wavStd = signal(n, 1.0);
    w.wavDev = signal(n, -1.0);
    // The first output loads the sound plugin and sets up its buffers once.
    w.playWav();
    QTest::qWait(500);
    w.stopPlayback();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.runState = MainWindow::RunState::Idle;
    w.intervalIndex = 0;

    const qint64 before = residentBytes();
    QVERIFY(before > 0);
    w.playWav();
    QTest::qWait(3000);
    const qint64 grown = residentBytes() - before;
    QVERIFY2(w.trialSound->player() && w.trialSound->player()->isPlaying() &&
                 w.trialSound->player()->playedFrames() > rate / 2,
             "the trial's silence did not play");
    QCOMPARE(w.intervalIndex, 0);
    w.stopPlayback();
    QVERIFY2(grown < 4 * 1024 * 1024,
             qPrintable(
                 QString("grew by %1 kB while the silence played (limit 4 MB)").arg(grown / 1024)));
}

// A busy window: the event loop comes round only every 25 ms while a trial
// plays, from the stream's start. The output is given all it has room for
// at each pass, so the trial plays whole and one period apart, and does not
// fail. (Pulled, Qt's output took one 20 ms period a pass, and PipeWire's
// PulseAudio service, which starts a stream with its first few ms, ran it
// dry at once.)
void TestPlayback::busyLoopAsStreamBegins()
{
    constexpr int kRate = SinkRecorder::kRate;
    constexpr int n = kRate / 20;        // 50 ms sounds
    constexpr qint64 period = kRate / 8; // 125 ms apart
    QVector<TrialInterval> intervals(4);
    for (int k = 0; k < 4; ++k) {
        intervals[k].samples = signal(n, k % 2 ? -1.0 : 1.0);
        intervals[k].count = n;
        intervals[k].onsetFrame = kRate / 100 + k * period; // the first 10 ms in
    }
    QElapsedTimer clock;
    clock.start();
    SinkRecorder rec;
    QVERIFY2(rec.start(clock), "parec delivered nothing from testsink.monitor");
    TrialPlayer player;
    QSignalSpy started(&player, &TrialPlayer::intervalStarted);
    QSignalSpy finished(&player, &TrialPlayer::finished);
    QSignalSpy failed(&player, &TrialPlayer::failed);
    // 25 ms of work at a time, each posted as the last one ends, as a
    // window's updates are.
    bool busy = true;
    std::function<void()> work = [&] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 25) {
        }
        if (busy)
            QMetaObject::invokeMethod(this, work, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(this, work, Qt::QueuedConnection);
    player.start(outputDevice(kSystemDefaultOutput), playbackFormat(kRate),
                 new TrialStream(intervals, 1, -1));
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() + failed.count() > 0, 5000);
    busy = false;
    QTest::qWait(150);
    const QVector<float> heard = rec.stop();
    player.stop();

    QCOMPARE(failed.count(), 0);
    QCOMPARE(started.count(), 4);
    const QVector<Sound> sounds = findSounds(heard, 200);
    QCOMPARE(sounds.size(), 4);
    for (int k = 0; k < 4; ++k) {
        int wrong = 0;
        for (int i = 0; i < n && sounds[k].onset + i < heard.size(); ++i)
            wrong += heard[sounds[k].onset + i] != float(intervals[k].samples[i]);
        QVERIFY2(sounds[k].length == n && wrong == 0,
                 qPrintable(QString("interval %1: heard %2 of %3 samples, %4 differ")
                                .arg(k + 1)
                                .arg(sounds[k].length)
                                .arg(n)
                                .arg(wrong)));
        if (k > 0)
            QVERIFY2(sounds[k].onset - sounds[k - 1].onset == period,
                     qPrintable(QString("onset %1 came %2 samples after onset %3, not %4")
                                    .arg(k + 1)
                                    .arg(sounds[k].onset - sounds[k - 1].onset)
                                    .arg(k)
                                    .arg(period)));
    }
}

FDMD_TEST_MAIN(TestPlayback)
#include "tst_playback.moc"
