#include "audiobytes.h"
#include "interruptedrun.h"
#include "journal.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "outputchoice.h"
#include "outputwatch.h"
#include "pulsesink.h"
#include "rememberedpanel.h"
#include "runjournal.h"
#include "serveroutputs.h"
#include "sinkrecording.h"
#include "soundoptions.h"
#include "subjectwindow.h"
#include "testmain.h"
#include "trialsound.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The "Output" and "Ear" rows as a listener hears them: sinks of the test's
// own next to testsink, a trial played through the real windows and every
// sink recorded.
class TestOutputRoute : public QObject
{
    Q_OBJECT

private:
    QStringList m_modules; // loaded by this test, unloaded after each

    // A null sink named `name` with `channels` channels at 40000 Hz.
    bool loadSink(const QString &name, int channels)
    {
        QStringList args{"load-module",       "module-null-sink",
                         "sink_name=" + name, "rate=40000",
                         "format=float32le",  "channels=" + QString::number(channels)};
        if (channels == 2)
            args << "channel_map=front-left,front-right";
        const QString index = PulseSink::pactl(args).trimmed();
        if (index.isEmpty())
            return false;
        m_modules << index;
        return waitListed(name, true);
    }

    // Moves every stream playing on sink `from` to sink `to`.
    static void moveStreams(const QString &from, const QString &to)
    {
        QString index;
        for (const QString &line : PulseSink::pactl({"list", "short", "sinks"}).split('\n'))
            if (line.section('\t', 1, 1) == from)
                index = line.section('\t', 0, 0);
        for (const QString &line : PulseSink::pactl({"list", "short", "sink-inputs"}).split('\n'))
            if (!index.isEmpty() && line.section('\t', 1, 1) == index)
                PulseSink::pactl({"move-sink-input", line.section('\t', 0, 0), to});
    }

    static bool waitListed(const QString &name, bool listed)
    {
        QElapsedTimer t;
        t.start();
        while (outputDeviceNames().contains(name) != listed && t.elapsed() < 5000)
            QTest::qWait(50);
        return outputDeviceNames().contains(name) == listed;
    }

    // Short intervals, so that a trial takes well under a second.
    static void shortPanel(MainWindow &w)
    {
        w.lineEditDurStd->setText("50");
        w.lineEditDurDev->setText("50");
        w.lineEditSilentInterval->setText("80");
    }

    // "View", "Go" and "I am ready"; records each source until the answer
    // window opens. False when no trial ended.
    static bool playTrial(MainWindow &w, const QStringList &sources, const QVector<int> &channels,
                          QVector<QVector<float>> *heard)
    {
        w.pushButtonView->click();
        w.pushButtonGo->click();
        if (!w.subjectWindow)
            return false;
        bool ended = false;
        connect(&w, &MainWindow::soundPlaying, [&](int index) { ended = ended || index == -1; });
        QElapsedTimer clock;
        clock.start();
        QVector<SinkRecorder *> recs;
        for (int i = 0; i < sources.size(); ++i) {
            recs << new SinkRecorder;
            if (!recs.last()->start(clock, sources[i], channels[i]))
                return false;
        }
        w.subjectWindow->pushButtonIAmReady->click();
        const bool done = QTest::qWaitFor([&] { return ended; }, 8000);
        QTest::qWait(150);
        heard->clear();
        for (SinkRecorder *r : recs) {
            *heard << r->stop();
            delete r;
        }
        return done;
    }

    // Every interval of the trial heard whole and as built in `mono`.
    static QString wholeTrial(const MainWindow &w, const QVector<float> &mono)
    {
        const QVector<Sound> sounds = findSounds(mono, 200);
        if (sounds.size() != 4)
            return QString("%1 sounds heard, 4 played").arg(sounds.size());
        for (int k = 0; k < 4; ++k) {
            const QVector<double> &meant = w.intervalSamples(k, w.stimSequence[k]);
            const int n = w.data.nSamples[0];
            int wrong = sounds[k].length != n ? 1 : 0;
            for (int i = 0; i < n && !wrong; ++i)
                wrong += mono.value(sounds[k].onset + i) != float(meant[i]);
            if (wrong)
                return QString("interval %1 not heard as built (%2 of %3 samples)")
                    .arg(k + 1)
                    .arg(sounds[k].length)
                    .arg(n);
        }
        return QString();
    }

    static QVector<float> channel(const QVector<float> &interleaved, int c, int channels)
    {
        QVector<float> v(interleaved.size() / channels);
        for (int i = 0; i < v.size(); ++i)
            v[i] = interleaved[i * channels + c];
        return v;
    }

    static bool silent(const QVector<float> &v)
    {
        return std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; });
    }

private slots:
    void cleanup();
    void chosenDeviceOnly_data();
    void chosenDeviceOnly();
    void removedDeviceNamed();
    void lostDuringTrial_data();
    void lostDuringTrial();
    void watchOnlyServerSinks();
    void ears_data();
    void ears();
    void resumeUsesTheChoice();
    void listShowsServerOutputs();
};

// The "Output" list offers the server's outputs, by their descriptions
// (two null sinks share "Null Output", so each shows its name too), and none
// of ALSA's plugins; the choice and what is remembered stay the names.
void TestOutputRoute::listShowsServerOutputs()
{
    QVERIFY(loadSink("othersink", 1));
    ModalAnswer boxes;
    MainWindow w;
    w.soundOptions->comboBoxOutput->refresh();
    QStringList texts, names;
    for (int i = 0; i < w.soundOptions->comboBoxOutput->count(); ++i) {
        texts << w.soundOptions->comboBoxOutput->itemText(i);
        names << w.soundOptions->comboBoxOutput->itemData(i).toString();
    }
    QCOMPARE(texts.value(0), QString("system default"));
    QCOMPARE(names.value(0), QString("system default"));
    QCOMPARE(names.mid(1), (QStringList{"testsink", "othersink"}));
    // Each shown by the description the server gives it (PulseAudio's null
    // sinks share "Null Output": then with the name).
    QVector<ServerOutput> server;
    QVERIFY(serverOutputs(&server));
    for (const ServerOutput &o : server) {
        const int i = names.indexOf(o.name);
        if (i < 0)
            continue;
        QVERIFY2(!o.description.isEmpty() && texts[i].startsWith(o.description) &&
                     (texts[i] == o.description || texts[i].endsWith(" (" + o.name + ")")),
                 qPrintable(texts[i] + " for " + o.name + ", described " + o.description));
    }
    // Qt's own list holds ALSA's plugins beside the sinks; the list does not.
    for (const QString &plugin : QStringList{"lavrate", "upmix", "pulse", "default"})
        QVERIFY2(!names.contains(plugin) && !texts.contains(plugin), qPrintable(plugin));
    w.soundOptions->comboBoxOutput->setChoice("othersink");
    QCOMPARE(w.soundOptions->comboBoxOutput->currentText(), texts[names.indexOf("othersink")]);
    QCOMPARE(w.soundOptions->comboBoxOutput->choice(), QString("othersink"));
    QCOMPARE(w.rememberedPanel->state().value("comboBoxOutput").toString(), QString("othersink"));
    w.soundOptions->comboBoxOutput->setChoice("system default");
    QVERIFY(w.rememberedPanel->restore({{"comboBoxOutput", "othersink"}}).isEmpty());
    QCOMPARE(w.soundOptions->comboBoxOutput->choice(), QString("othersink"));
    QVERIFY(boxes.seen().isEmpty());
}

void TestOutputRoute::cleanup()
{
    for (const QString &m : qAsConst(m_modules))
        PulseSink::pactl({"unload-module", m});
    m_modules.clear();
    PulseSink::restore();
    PulseSink::waitForDefaultDevice(true);
}

void TestOutputRoute::chosenDeviceOnly_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("playedOn");
    QTest::newRow("second sink") << "othersink"
                                 << "othersink";
    QTest::newRow("system default") << "system default"
                                    << "testsink";
}

// The chosen device records every interval whole; the other records nothing.
void TestOutputRoute::chosenDeviceOnly()
{
    QFETCH(QString, choice);
    QFETCH(QString, playedOn);
    QVERIFY(loadSink("othersink", 1));
    ModalAnswer boxes;
    MainWindow w;
    w.show();
    shortPanel(w);
    w.soundOptions->comboBoxOutput->refresh();
    QVERIFY(w.soundOptions->comboBoxOutput->findData("othersink") >= 0);
    w.soundOptions->comboBoxOutput->setChoice(choice);
    QVector<QVector<float>> heard;
    QVERIFY(playTrial(w, {"testsink.monitor", "othersink.monitor"}, {1, 1}, &heard));
    QVERIFY(boxes.seen().isEmpty());
    QCOMPARE(w.data.outputDevice, choice);
    QCOMPARE(w.trialSound->playedDevice(), playedOn);
    const int on = playedOn == "testsink" ? 0 : 1;
    const QString problem = wholeTrial(w, heard[on]);
    QVERIFY2(problem.isEmpty(), qPrintable(playedOn + ": " + problem));
    QVERIFY2(silent(heard[1 - on]), "the other sink heard the trial");
}

// A chosen device removed before "Go": the box names it, no listener window.
void TestOutputRoute::removedDeviceNamed()
{
    QVERIFY(loadSink("othersink", 1));
    ModalAnswer boxes;
    MainWindow w;
    w.show();
    w.soundOptions->comboBoxOutput->refresh();
    w.soundOptions->comboBoxOutput->setChoice("othersink");
    w.pushButtonView->click();
    PulseSink::pactl({"unload-module", m_modules.takeLast()});
    QVERIFY(waitListed("othersink", false));
    w.pushButtonGo->click();
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    QCOMPARE(boxes.seen()[0].text, outputProblemText("othersink", 1, 40000));
    QVERIFY(boxes.seen()[0].text.contains("\"othersink\""));
    QVERIFY(!w.subjectWindow);
    QVERIFY(w.isEnabled());
    // The choice stays, by its name, until another is made.
    QCOMPARE(w.soundOptions->comboBoxOutput->choice(), QString("othersink"));
}

void TestOutputRoute::lostDuringTrial_data()
{
    QTest::addColumn<int>("goneAt");
    QTest::addColumn<bool>("moved"); // the sink stays, its streams moved off it
    QTest::newRow("interval 2") << 2 << false;
    // Some 50 ms before the end, well within one look at the device list
    // (every 250 ms): only the server's own report comes in time.
    QTest::newRow("last interval") << 4 << false;
    // Moved by hand (a mixer): the device is still listed.
    QTest::newRow("stream moved") << 2 << true;
}

// A chosen device that goes during a trial fails it, as the default does:
// one box, not scored, and nothing more is heard. The server moves the
// trial's stream to its default sink, where it would play on.
void TestOutputRoute::lostDuringTrial()
{
    QFETCH(int, goneAt);
    QFETCH(bool, moved);
    QVERIFY(loadSink("othersink", 1));
    MainWindow w;
    w.show();
    shortPanel(w);
    w.soundOptions->comboBoxOutput->refresh();
    w.soundOptions->comboBoxOutput->setChoice("othersink");
    w.pushButtonView->click();
    w.pushButtonGo->click();
    QVERIFY(w.subjectWindow);
    QVector<int> indices;
    connect(&w, &MainWindow::soundPlaying, [&](int index) {
        indices << index;
        if (index == goneAt && moved)
            moveStreams("othersink", "testsink");
        else if (index == goneAt)
            PulseSink::pactl({"unload-module", m_modules.takeLast()});
    });
    QSignalSpy failed(&w, &MainWindow::presentationFailed);
    ModalAnswer boxes;
    w.subjectWindow->pushButtonIAmReady->click();
    QTRY_VERIFY_WITH_TIMEOUT(failed.count() == 1, 5000);
    QTest::qWait(500);
    // A later interval may still light before the server's report is read,
    // but no answer window opens.
    QVector<int> upTo;
    for (int k = 1; k <= goneAt; ++k)
        upTo << k;
    QCOMPARE(indices.mid(0, goneAt), upTo);
    QVERIFY(!indices.contains(-1));
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].text, soundFailedText());
    QCOMPARE(w.data.records.size(), 0);
    QVERIFY(!w.trialSound->player());
}

// The server reports only on its own sinks: a name it has none of (a device
// of another sound system) is not followed, so the trial looks for it in the
// device list instead; a sink it has is, until the server removes it.
void TestOutputRoute::watchOnlyServerSinks()
{
    QVERIFY(loadSink("othersink", 1));
    OutputWatch sink, unknown;
    QVERIFY(sink.start("othersink"));
    QVERIFY(unknown.start("nosuchsink"));
    QTRY_VERIFY_WITH_TIMEOUT(sink.following(), 2000);
    QTest::qWait(200); // both asked the same server at once
    QVERIFY(!unknown.following());
    QVERIFY(sink.lost().isEmpty());
    PulseSink::pactl({"unload-module", m_modules.takeLast()});
    QTRY_COMPARE_WITH_TIMEOUT(sink.lost(), QString("the server removed the device othersink"),
                              2000);
    QVERIFY(unknown.lost().isEmpty());
}

void TestOutputRoute::ears_data()
{
    QTest::addColumn<int>("ear");
    QTest::newRow("left") << 1;
    QTest::newRow("right") << 2;
    QTest::newRow("both") << 0;
}

// On a two-channel sink: one ear gets the stimulus sample for sample and the
// other exact zeros; both ears get the same samples.
void TestOutputRoute::ears()
{
    QFETCH(int, ear);
    QVERIFY(loadSink("stereosink", 2));
    ModalAnswer boxes;
    MainWindow w;
    w.show();
    shortPanel(w);
    w.soundOptions->comboBoxOutput->refresh();
    w.soundOptions->comboBoxOutput->setChoice("stereosink");
    w.soundOptions->comboBoxEar->setCurrentIndex(ear);
    QVector<QVector<float>> heard;
    QVERIFY(playTrial(w, {"stereosink.monitor"}, {2}, &heard));
    QVERIFY(boxes.seen().isEmpty());
    QCOMPARE(w.audioFormat.channelCount(), ear == 0 ? 1 : 2);
    const QVector<float> left = channel(heard[0], 0, 2), right = channel(heard[0], 1, 2);
    if (ear == 0) {
        QVERIFY2(left == right, "the two channels differ");
        const QString problem = wholeTrial(w, left);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        return;
    }
    const QVector<float> &on = ear == 1 ? left : right;
    const QVector<float> &off = ear == 1 ? right : left;
    const QString problem = wholeTrial(w, on);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(silent(off), "the other ear's channel is not exactly zero");
}

// The journal of an interrupted run keeps the output and the ear; "Resume"
// puts them back into the panel and plays on them.
void TestOutputRoute::resumeUsesTheChoice()
{
    QVERIFY(loadSink("stereosink", 2));
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("runs")));
    Data d;
    d.outputDevice = "stereosink";
    d.ear = 2;
    d.soundType = 1; // noise: no sample of it is an exact zero
    d.dur = {0.05, 0.05};
    d.silentInterval = 0.08;
    d.nSamples = {2000, 2000};
    d.subCode = "EAR01";
    JournalStart start;
    start.seed = 7;
    start.started = QDateTime::currentDateTime();
    start.programVersion = "0.6.2";
    start.device = "stereosink";
    Record r;
    r.parameterValue = d.md[1];
    r.stimPosition = 2;
    r.response = 2;
    r.correctness = true;
    r.reactionTime = 500;
    QFile f(dir.filePath("runs/EAR01_20261219-000000.jsonl"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(journalHeaderLine(d, start) + '\n');
    d.records << r;
    f.write(journalTrialLine(d) + '\n');
    f.close();

    MainWindow w;
    w.runJournal->setFolder(dir.filePath("runs"));
    w.show();
    ModalAnswer boxes;
    boxes.setAnswerTexts({"Resume"});
    offerInterruptedRunsIn(w);
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Interrupted run"));
    QVERIFY(w.subjectWindow);
    QCOMPARE(w.soundOptions->comboBoxOutput->choice(), QString("stereosink"));
    QCOMPARE(w.soundOptions->comboBoxEar->currentText(), QString("right"));

    bool ended = false;
    connect(&w, &MainWindow::soundPlaying, [&](int index) { ended = ended || index == -1; });
    QElapsedTimer clock;
    clock.start();
    SinkRecorder rec;
    QVERIFY(rec.start(clock, "stereosink.monitor", 2));
    w.subjectWindow->pushButtonIAmReady->click();
    QVERIFY(QTest::qWaitFor([&] { return ended; }, 8000));
    QTest::qWait(150);
    const QVector<float> heard = rec.stop();
    const QString problem = wholeTrial(w, channel(heard, 1, 2));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(silent(channel(heard, 0, 2)), "the left channel is not exactly zero");
    QCOMPARE(w.trialSound->playedDevice(), QString("stereosink"));
}

FDMD_TEST_MAIN(TestOutputRoute)
#include "tst_outputroute.moc"
