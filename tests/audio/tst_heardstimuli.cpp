#include "mainwindow.h"
#include "modalanswer.h"
#include "sinkrecording.h"
#include "subjectwindow.h"
#include "testmain.h"
#include "toolkit.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cmath>

// The noise mode, the ramps and the level as a listener hears them: set in the
// panel of the real main window, one trial played through the real null sink
// and recorded from its monitor.
class TestHeardStimuli : public QObject
{
    Q_OBJECT

private:
    struct Trial
    {
        QVector<float> heard;
        QVector<int> starts; // where each interval's first sample lies in `heard`
    };

    // Short intervals at the sink's rate, so a trial takes about a second.
    static void setPanel(MainWindow &w, int noiseMode, const QString &rampsMs,
                         const QString &levelDbFs)
    {
        w.lineEditDurStd->setText("100");
        w.lineEditDurDev->setText("100");
        w.lineEditSilentInterval->setText("100");
        w.comboBoxNoise->setCurrentIndex(noiseMode);
        w.lineEditRamps->setText(rampsMs);
        w.lineEditLevel->setText(levelDbFs);
    }

    // "View", "Go" and "I am ready", as the experimenter and the listener do;
    // records until the answer buttons open.
    static bool playTrial(MainWindow &w, Trial *trial)
    {
        w.show();
        QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
        QTest::mouseClick(w.pushButtonGo, Qt::LeftButton);
        if (!w.subjectWindow)
            return false;
        bool ended = false;
        connect(&w, &MainWindow::soundPlaying, [&](int index) { ended = ended || index == -1; });
        QElapsedTimer clock;
        clock.start();
        SinkRecorder rec;
        if (!rec.start(clock))
            return false;
        QTest::mouseClick(w.subjectWindow->pushButtonIAmReady, Qt::LeftButton);
        const bool answerWindow = QTest::qWaitFor([&] { return ended; }, 5000);
        QTest::qWait(100);
        trial->heard = rec.stop();
        if (!answerWindow)
            return false;

        // Each interval sounds from its first non-zero sample on (a ramp's
        // first sample is 0), which places the interval's start.
        const QVector<Sound> sounds = findSounds(trial->heard, 200);
        if (sounds.size() != 4)
            return false;
        trial->starts.clear();
        for (int k = 0; k < 4; ++k) {
            const QVector<double> &meant = w.intervalSamples(k, w.stimSequence[k]);
            int first = 0;
            while (first < meant.size() && float(meant[first]) == 0.0f)
                ++first;
            trial->starts << sounds[k].onset - first;
        }
        return true;
    }

    // Interval k as heard, n samples from its start.
    static QVector<double> heardInterval(const Trial &t, int k, int n)
    {
        QVector<double> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = t.heard.value(t.starts[k] + i);
        return v;
    }

    static double rmsOf(const QVector<double> &v, int from, int to)
    {
        double sum = 0;
        for (int i = from; i < to; ++i)
            sum += v[i] * v[i];
        return std::sqrt(sum / (to - from));
    }

private slots:
    void intervalsOneAndFour_data();
    void intervalsOneAndFour();
    void rampRisesFromSilence_data();
    void rampRisesFromSilence();
    void levelBelowFullScale();
};

void TestHeardStimuli::intervalsOneAndFour_data()
{
    QTest::addColumn<int>("noiseMode");
    QTest::addColumn<bool>("identical");
    QTest::newRow("frozen standard") << 0 << true;
    QTest::newRow("new in every interval") << 1 << false;
}

// Intervals 1 and 4 always hold a standard. Every interval is heard exactly as
// built, and interval 1 is the standard the charts show.
void TestHeardStimuli::intervalsOneAndFour()
{
    QFETCH(int, noiseMode);
    QFETCH(bool, identical);
    ModalAnswer boxes;
    MainWindow w;
    setPanel(w, noiseMode, "0.00", "0.00");
    Trial t;
    QVERIFY2(playTrial(w, &t), "no trial of four sounds was recorded");
    QVERIFY(boxes.seen().isEmpty());

    const int n = w.data.nSamples[0];
    QCOMPARE(n, 4000);
    QVERIFY(w.intervalSamples(0, false) == w.wavStd);
    for (int k = 0; k < 4; ++k) {
        const QVector<double> &meant = w.intervalSamples(k, w.stimSequence[k]);
        const QVector<double> heard = heardInterval(t, k, n);
        int wrong = 0;
        for (int i = 0; i < n; ++i)
            wrong += float(heard[i]) != float(meant[i]);
        QVERIFY2(wrong == 0, qPrintable(QString("interval %1: %2 of %3 samples differ from the "
                                                "samples built for it")
                                            .arg(k + 1)
                                            .arg(wrong)
                                            .arg(n)));
    }
    const QVector<double> first = heardInterval(t, 0, n), fourth = heardInterval(t, 3, n);
    if (identical) {
        QVERIFY2(first == fourth, "intervals 1 and 4 differ with a frozen standard");
    } else {
        double sab = 0, saa = 0, sbb = 0;
        for (int i = 0; i < n; ++i)
            sab += first[i] * fourth[i], saa += first[i] * first[i], sbb += fourth[i] * fourth[i];
        // 4000 independent zero-mean samples: the correlation has an SD of 0.016.
        const double r = sab / std::sqrt(saa * sbb);
        QVERIFY2(std::abs(r) < 0.08,
                 qPrintable(QString("intervals 1 and 4 correlate %1 (limit 0.08)").arg(r)));
    }
}

void TestHeardStimuli::rampRisesFromSilence_data()
{
    QTest::addColumn<QString>("rampsMs");
    QTest::addColumn<bool>("ramped");
    QTest::newRow("no ramp: full amplitude at once") << "0.00" << false;
    QTest::newRow("10 ms ramp") << "10.00" << true;
}

// The first 10 ms of interval 1 in four 2.5-ms windows, against the RMS of
// the rest: a raised-cosine ramp gives about 0.07, 0.37, 0.73 and 0.95.
void TestHeardStimuli::rampRisesFromSilence()
{
    QFETCH(QString, rampsMs);
    QFETCH(bool, ramped);
    ModalAnswer boxes;
    MainWindow w;
    setPanel(w, 0, rampsMs, "0.00");
    Trial t;
    QVERIFY2(playTrial(w, &t), "no trial of four sounds was recorded");
    QVERIFY(boxes.seen().isEmpty());

    const int n = w.data.nSamples[0];
    const QVector<double> first = heardInterval(t, 0, n);
    for (int i = t.starts[0] - 200; i < t.starts[0]; ++i)
        QVERIFY2(t.heard[i] == 0.0f, "no silence before interval 1");
    const int window = 100; // 2.5 ms at 40000 Hz
    const double steady = rmsOf(first, 4 * window, n - 4 * window);
    QVector<double> rise;
    for (int j = 0; j < 4; ++j)
        rise << rmsOf(first, j * window, (j + 1) * window) / steady;
    const QString shown = QString("window RMS / steady RMS: %1 %2 %3 %4")
                              .arg(rise[0], 0, 'f', 3)
                              .arg(rise[1], 0, 'f', 3)
                              .arg(rise[2], 0, 'f', 3)
                              .arg(rise[3], 0, 'f', 3);
    if (ramped) {
        QCOMPARE(first[0], 0.0);
        QCOMPARE(first[n - 1], 0.0);
        QVERIFY2(rise[0] < 0.15 && rise[0] < rise[1] && rise[1] < rise[2] && rise[2] < rise[3],
                 qPrintable(shown + " (expected a rise from below 0.15)"));
    } else {
        QVERIFY2(first[0] != 0.0 && rise[0] > 0.8, qPrintable(shown + " (expected above 0.8)"));
    }
}

// The same trial (same seed, same actions) at 0 and at -20 dB FS.
void TestHeardStimuli::levelBelowFullScale()
{
    ModalAnswer boxes;
    QVector<Trial> trials(2);
    QVector<int> n(2);
    const QStringList levels{"0.00", "-20.00"};
    for (int run = 0; run < 2; ++run) {
        seedRandom(20240);
        MainWindow w;
        setPanel(w, 1, "0.00", levels[run]);
        QVERIFY2(playTrial(w, &trials[run]), "no trial of four sounds was recorded");
        n[run] = w.data.nSamples[0];
        if (run == 0) {
            // Full scale is the deviant's peak: its envelope's crest at 1.
            const double peak =
                *std::max_element(w.wavDev.begin(), w.wavDev.end(),
                                  [](double a, double b) { return std::abs(a) < std::abs(b); });
            QVERIFY2(std::abs(peak) > 0.9 && std::abs(peak) <= 1.0,
                     qPrintable(QString("deviant peak %1 at 0 dB FS").arg(peak)));
        }
    }
    QVERIFY(boxes.seen().isEmpty());
    for (int k = 0; k < 4; ++k) {
        const double r0 = rmsOf(heardInterval(trials[0], k, n[0]), 0, n[0]);
        const double r20 = rmsOf(heardInterval(trials[1], k, n[1]), 0, n[1]);
        const double db = 20 * std::log10(r20 / r0);
        QVERIFY2(std::abs(db + 20) < 0.01,
                 qPrintable(QString("interval %1 heard %2 dB re the 0 dB FS trial (expected -20 "
                                    "+- 0.01)")
                                .arg(k + 1)
                                .arg(db, 0, 'f', 4)));
    }
}

FDMD_TEST_MAIN(TestHeardStimuli)
#include "tst_heardstimuli.moc"
