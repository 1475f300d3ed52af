#include "audiobytes.h"
#include "mainwindow.h"
#include "sinkrecording.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cmath>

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
        w.data.fs = SinkRecorder::kRate;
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
    void wholeTrialAsHeard_data();
    void wholeTrialAsHeard();
};

void TestPlayback::wholeTrialAsHeard_data()
{
    QTest::addColumn<int>("deviantAt");
    QTest::addColumn<double>("durS");
    QTest::addColumn<double>("silentS");
    QTest::addColumn<bool>("overlapping");
    QTest::newRow("deviant 2") << 2 << 0.05 << 0.1 << false;
    QTest::newRow("deviant 3") << 3 << 0.05 << 0.1 << false;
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
    qDebug() << "soundPlaying(-1) came" << lateMs << "ms after the fourth sound's last sample";
}

QTEST_MAIN(TestPlayback)
#include "tst_playback.moc"
