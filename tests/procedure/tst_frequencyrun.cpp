#include "mainwindow.h"
#include "modalanswer.h"
#include "sinkrecording.h"
#include "subjectwindow.h"
#include "testmain.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cmath>

// The frequency task at its stimulus defaults (a 1000 Hz sine of 600 ms, RMS
// equalised, peak normalised), run to its end through the real program and
// the test server's null sink, with a simulated listener: every interval
// heard fits full scale and the four intervals of a trial carry one level.
class TestFrequencyRun : public QObject
{
    Q_OBJECT
private slots:
    void defaultsRunToTheEnd();
};

namespace {
double rmsOf(const QVector<double> &v)
{
    double sum = 0;
    for (double x : v)
        sum += x * x;
    return std::sqrt(sum / v.size());
}

double rmsOf(const QVector<float> &v, int from, int count)
{
    double sum = 0;
    for (int i = from; i < from + count; ++i)
        sum += double(v[i]) * v[i];
    return std::sqrt(sum / count);
}
} // namespace

void TestFrequencyRun::defaultsRunToTheEnd()
{
    ModalAnswer boxes;
    MainWindow w;
    w.comboBoxSoundType->setCurrentIndex(0);
    w.comboBoxMainParameter->setCurrentIndex(0);
    // Only the pause between intervals is shortened, so that the run takes
    // about a minute; the stimuli are the defaults.
    w.lineEditSilentInterval->setText("50");
    w.show();
    w.pushButtonView->click();
    QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.seen().value(0).text));
    QCOMPARE(w.data.nReversals, 14);
    QCOMPARE(w.data.nSamples[0], 24000);
    w.pushButtonGo->click();
    SubjectWindow *s = w.subjectWindow;
    QVERIFY(s);

    // The listener tells the deviant apart above 3 % (from the start's 5 %:
    // three right, one wrong and so on, past the steps that clipped before).
    QVector<int> positions;
    QVector<QVector<double>> builtStd, builtDev; // what each trial plays
    QStringList problems;
    connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
        if (index == 1)
            builtStd << w.wavStd, builtDev << w.wavDev;
        if (index != -1)
            return;
        const int deviant = w.data.stimPosition;
        positions << deviant;
        const int choice = w.data.fd[1] > 0.03 ? deviant : 5 - deviant;
        QTimer::singleShot(0, s, [&, s, choice] {
            QPushButton *b = choice == 2 ? s->pushButtonChoice2 : s->pushButtonChoice3;
            if (!b->isEnabled())
                problems << QString("button %1 not enabled after the trial").arg(choice);
            b->click();
        });
    });
    QSignalSpy done(&w, &MainWindow::doneDataCollection);
    QElapsedTimer clock;
    clock.start();
    SinkRecorder rec;
    QVERIFY(rec.start(clock));
    s->pushButtonIAmReady->click();
    QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1 || !boxes.seen().isEmpty(), 200000);
    QTest::qWait(300);
    const QVector<float> heard = rec.stop();
    QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.seen().value(0).text));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    QCOMPARE(w.data.reversalCount, 14);
    const int nTrials = w.data.records.size();
    QCOMPARE(positions.size(), nTrials);

    float peak = 0;
    for (float x : heard)
        peak = std::max(peak, std::abs(x));
    QVERIFY2(peak <= 1.0f, qPrintable(QString::number(peak, 'g', 9)));
    const QVector<Sound> sounds = findSounds(heard, 1000);
    QCOMPARE(sounds.size(), 4 * nTrials);
    QCOMPARE(builtStd.size(), nTrials);
    // A sine starting at phase 0 has a first sample of 0: each interval
    // begins one sample before its first non-zero one. Every trial's
    // standard and deviant carry one RMS as built, and as heard wherever the
    // server passed the interval on unchanged, sample for sample.
    const int n = w.data.nSamples[0];
    double worstDb = 0;
    int exact = 0;
    for (int t = 0; t < nTrials; ++t) {
        const double builtDb = 20 * std::log10(rmsOf(builtStd[t]) / rmsOf(builtDev[t]));
        QVERIFY2(std::abs(builtDb) < 0.01,
                 qPrintable(QString("trial %1 built %2 dB apart").arg(t + 1).arg(builtDb)));
        const int dev = 4 * t + positions[t] - 1;
        const double rDev = rmsOf(heard, sounds[dev].onset - 1, n);
        for (int k = 4 * t; k < 4 * t + 4; ++k) {
            const QVector<double> &meant = k == dev ? builtDev[t] : builtStd[t];
            bool same = sounds[k].onset - 1 + n <= heard.size();
            for (int i = 0; same && i < n; ++i)
                same = heard[sounds[k].onset - 1 + i] == float(meant[i]);
            if (!same)
                continue;
            ++exact;
            const double db = 20 * std::log10(rmsOf(heard, sounds[k].onset - 1, n) / rDev);
            worstDb = std::max(worstDb, std::abs(db));
        }
    }
    qInfo("%d trials, %d of %d intervals heard as built, peak %.9g, at most %.2g dB apart", nTrials,
          exact, 4 * nTrials, double(peak), worstDb);
    // Enough intervals compared to speak for the run; whether every sample
    // reaches the sink is tst_playback's question, and a busy PipeWire graph
    // sometimes replaces a block of what the recording hears.
    QVERIFY2(
        exact >= 4 * nTrials / 2,
        qPrintable(QString("only %1 of %2 intervals heard as built").arg(exact).arg(4 * nTrials)));
    QVERIFY2(worstDb < 0.01, qPrintable(QString("intervals up to %1 dB apart").arg(worstDb)));
    s->hide();
}

FDMD_TEST_MAIN(TestFrequencyRun)
#include "tst_frequencyrun.moc"
