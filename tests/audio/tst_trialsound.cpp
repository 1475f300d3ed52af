#include "audiobytes.h"
#include "outputchoice.h"
#include "soundserver.h"
#include "testmain.h"
#include "trialplayer.h"
#include "trialsound.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

// The trials' sound without a window: only the trial under way reports, a
// released trial closes on its own, and stopping or deleting it silences
// every player at once.
class TestTrialSound : public QObject
{
    Q_OBJECT

private slots:
    void init() { SKIP_WITHOUT_SOUND_SERVER(); }
    void trialReportsAndReleasedPlayerCloses();
    void onlyTheNewestTrialReports();
    void releasedPlayerClosesOnceTheNextTrialIsPlaced();
    void stopAndDeleteSilenceEveryPlayer_data();
    void stopAndDeleteSilenceEveryPlayer();

private:
    static constexpr int kRate = 40000;
    static constexpr int kPeriodMs = 60;
    // Four 20-ms intervals, kPeriodMs apart.
    static void play(TrialSound &sound, int periodMs = kPeriodMs)
    {
        QVector<TrialInterval> intervals(4);
        for (TrialInterval &iv : intervals) {
            iv.samples = QVector<double>(kRate / 50, 0.1);
            iv.count = iv.samples.size();
        }
        sound.play(outputDevice(kSystemDefaultOutput), playbackFormat(kRate), intervals, periodMs,
                   1, -1);
    }
    static int players(const TrialSound &sound)
    {
        return sound.findChildren<TrialPlayer *>(QString(), Qt::FindDirectChildrenOnly).size();
    }
};

void TestTrialSound::trialReportsAndReleasedPlayerCloses()
{
    TrialSound sound;
    QSignalSpy started(&sound, &TrialSound::intervalStarted);
    QSignalSpy finished(&sound, &TrialSound::finished);
    QSignalSpy failed(&sound, &TrialSound::failed);
    QVERIFY(sound.playedDevice().isEmpty());
    play(sound);
    QVERIFY(sound.player());
    QCOMPARE(sound.playedDevice(), outputDevice(kSystemDefaultOutput).deviceName());
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(started.count(), 4);
    // The signal's argument counts intervals from 1, in the order played.
    for (int k = 0; k < 4; ++k)
        QCOMPARE(started.at(k).at(0).toInt(), k + 1);
    QVERIFY(failed.isEmpty());

    QPointer<TrialPlayer> released = sound.player();
    sound.release();
    QVERIFY(!sound.player());
    QVERIFY(released); // plays out its silence first
    QTRY_VERIFY_WITH_TIMEOUT(!released, 3000);
    QCOMPARE(players(sound), 0);
}

void TestTrialSound::onlyTheNewestTrialReports()
{
    TrialSound sound;
    play(sound);
    QPointer<TrialPlayer> first = sound.player();
    play(sound);
    QVERIFY(sound.player() != first.data());
    // The spies are connected after both calls of play(), so they count what is emitted from here
    // on.
    QSignalSpy started(&sound, &TrialSound::intervalStarted);
    QSignalSpy finished(&sound, &TrialSound::finished);
    QVERIFY(finished.wait(5000));
    // Waits longer than the four 60-ms periods, so that a late end of the first trial would still
    // be counted.
    QTest::qWait(300);
    // Both trials played, but only the second one's intervals and end came.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(started.count(), 4);
    sound.stop();
}

void TestTrialSound::releasedPlayerClosesOnceTheNextTrialIsPlaced()
{
    // A trial that closed the finished one's stream while it had just begun
    // to play would be placed from late positions on PulseAudio: the finished
    // one plays on past its own time until the next has read its first
    // interval.
    TrialSound sound;
    QSignalSpy finished(&sound, &TrialSound::finished);
    play(sound);
    QVERIFY(finished.wait(5000));
    QPointer<TrialPlayer> released = sound.player();
    sound.release();
    play(sound, 1500); // its first interval is read some 1.3 s in
    QPointer<TrialPlayer> next = sound.player();
    QTest::qWait(TrialPlayer::kBufferMs + 300); // past the released one's own time
    QVERIFY(next && next->isPlaying());
    QVERIFY(!next->isPlaced());
    QVERIFY(released);
    QTRY_VERIFY_WITH_TIMEOUT(next->isPlaced(), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(!released, 500);
    QCOMPARE(players(sound), 1);
    sound.stop();
}

void TestTrialSound::stopAndDeleteSilenceEveryPlayer_data()
{
    QTest::addColumn<bool>("deleteIt");
    QTest::newRow("stop") << false;
    QTest::newRow("delete") << true;
}

void TestTrialSound::stopAndDeleteSilenceEveryPlayer()
{
    QFETCH(bool, deleteIt);
    auto *sound = new TrialSound;
    QSignalSpy started(sound, &TrialSound::intervalStarted);
    QSignalSpy finished(sound, &TrialSound::finished);
    play(*sound);
    QVERIFY(finished.wait(5000));
    sound->release(); // a finished trial playing out its silence
    play(*sound);     // and the trial under way
    QList<QPointer<TrialPlayer>> all;
    for (TrialPlayer *p : sound->findChildren<TrialPlayer *>())
        all.append(p);
    QCOMPARE(all.size(), 2);
    // Drops the four signals of the first trial; the final check is about what comes after the
    // stop or delete.
    started.clear();
    if (deleteIt) {
        delete sound;
        for (const QPointer<TrialPlayer> &p : all)
            QVERIFY(!p);
    } else {
        sound->stop();
        QVERIFY(!sound->player());
        // Directly after stop() the players still exist but are silent; their deletion needs the
        // event loop, hence the retrying check below.
        for (const QPointer<TrialPlayer> &p : all)
            QVERIFY(p && !p->isPlaying());
        QTRY_VERIFY(players(*sound) == 0);
    }
    // 360 ms would cover all four intervals of the second trial if a player had gone on.
    QTest::qWait(6 * kPeriodMs);
    QVERIFY(started.isEmpty());
    if (!deleteIt)
        delete sound;
}

FDMD_TEST_MAIN(TestTrialSound)
#include "tst_trialsound.moc"
