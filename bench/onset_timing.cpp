// Onset timing of a trial's intervals through a recorded null sink, on
// PulseAudio and on PipeWire's PulseAudio service.
//
// For each server it starts a server of its own (see soundserver.h), runs
// the measurement in a child process of itself (Qt keeps one connection to a
// sound server per process) with a time limit, and stops the server again.
// The child runs a real run at the default timing (600 ms stimuli, 1000 ms
// silence, 40000 Hz) through the main window and the listener window: "I am
// ready" and every answer are key events stamped with the time they were
// "pressed" on the monotonic clock, in whole ms, as a window system stamps
// them, and delivered from the event loop a little later. Each answer comes
// a known time after the answer window opened. It records the sink's monitor
// and finds each interval's onset to the sample (the stimuli ramp from zero:
// the first non-zero sample, less the zeros the interval starts with), then
// compares
// - every inter-onset interval with the period T,
// - every trial's first onset with its due time, T after the key that
//   started it ("I am ready" or the answer),
// - every reaction time in the results with the time from the recorded end
//   of interval 4 to the answer key,
// - when each button lit with its interval's recorded onset,
// and counts the sounds not heard sample for sample as sent.
//
// Usage: onset_timing [trials] [server]        (default 20, both servers)
//        onset_timing --measure <server> [trials]  (the child: server running)
// Exit status: 0 when every server was measured, 1 otherwise.

#include "../tests/common/sinkrecording.h"
#include "answeredtrials.h"
#include "audiobytes.h"
#include "listenerkeys.h"
#include "mainwindow.h"
#include "runjournal.h"
#include "soundserver.h"
#include "subjectwindow.h"
#include "trialstream.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
double percentile(QVector<double> v, double p)
{
    if (v.isEmpty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const int i = std::min(v.size() - 1, int(std::ceil(p * v.size())) - 1);
    return v[std::max(0, i)];
}

double meanOf(const QVector<double> &v)
{
    double m = 0;
    for (double x : v)
        m += x / v.size();
    return m;
}

double maxOf(const QVector<double> &v)
{
    return v.isEmpty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

bool serverAnswers()
{
    QProcess p;
    p.start("pactl", {"info"});
    return p.waitForFinished(3000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

int measure(int argc, char **argv, const QString &server, int trials)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!serverAnswers()) {
        std::printf("server=%s: no sound server answers\n", qPrintable(server));
        return 1;
    }
    QApplication app(argc, argv);
    QTemporaryDir journals;
    MainWindow w;
    w.runJournal->setFolder(journals.path());
    w.show();
    w.lineEditDurStd->setText("600");
    w.lineEditDurDev->setText("600");
    w.lineEditSilentInterval->setText("1000");
    w.lineEditNReversals->setText("100"); // the run outlasts the trials measured
    w.checkBoxSaveData->setChecked(false);
    w.pushButtonView->click();
    w.pushButtonGo->click();
    SubjectWindow *s = w.subjectWindow;
    if (!s) {
        std::printf("server=%s: \"Go\" opened no listener window\n", qPrintable(server));
        return 1;
    }
    const int rate = SinkRecorder::kRate;
    const int periodMs = trialPeriodMs(w.data.silentInterval, w.data.dur);

    QElapsedTimer clock;
    clock.start();
    ListenerKeys keys(s, clock);
    QVector<qint64> buttonNs;
    QVector<QVector<double>> played; // every interval's samples, in order
    SinkRecorder rec;
    const std::optional<QVector<float>> recorded = recordAnsweredTrials(
        w, keys, rec, clock, trials, (trials + 1) * (4 * periodMs + 5000), [&](int index) {
            if (index == 1)
                for (int k = 0; k < w.nIntervals; ++k)
                    played.append(w.intervalSamples(k, w.stimSequence[k]));
            if (index > 0)
                buttonNs.append(clock.nsecsElapsed());
        });
    if (!recorded) {
        std::printf("server=%s: parec delivered nothing from testsink.monitor\n",
                    qPrintable(server));
        return 1;
    }
    const QVector<qint64> &cueNs = keys.pressedNs(); // "I am ready" and each answer
    const QVector<float> &heard = *recorded;
    const QVector<Sound> sounds = findSounds(heard, rate / 10);
    const int expected = 4 * (trials + 1); // the trial after the last answer too
    std::printf("server=%s trials %d, buttons %d, sounds found %d, period T = %d ms\n",
                qPrintable(server), trials, buttonNs.size(), sounds.size(), periodMs);
    if (sounds.size() != expected || played.size() != expected || buttonNs.size() != expected ||
        w.data.records.size() != trials || cueNs.size() != trials + 1) {
        std::printf("server=%s: sound count does not match the trials (records %d)\n",
                    qPrintable(server), w.data.records.size());
        return 1;
    }

    QVector<double> absErr, startErr, startNearErr, rtErr, buttonMs;
    int lost = 0;
    for (int i = 0; i < sounds.size(); ++i) {
        // The stimuli ramp from and to zero: the recording shows the first and
        // last non-zero samples, the interval starts and ends around them.
        const QVector<double> &v = played[i];
        int lead = 0, last = v.size() - 1;
        while (lead < v.size() && float(v[lead]) == 0.0f)
            ++lead;
        while (last > lead && float(v[last]) == 0.0f)
            --last;
        const qint64 onset = sounds[i].onset - lead;
        bool whole =
            sounds[i].length == last - lead + 1 && onset >= 0 && onset + v.size() <= heard.size();
        for (int j = 0; whole && j < v.size(); ++j)
            whole = heard[onset + j] == float(v[j]);
        lost += !whole;
        const double onsetNs = rec.sampleTimeNs(onset);
        buttonMs.append(std::abs(buttonNs[i] - onsetNs) / 1e6);
        const int trial = i / 4;
        if (i % 4 == 0) {
            // Due one period after "I am ready" or the answer.
            startErr.append((onsetNs - (cueNs[trial] + periodMs * 1e6)) / 1e6);
            // The same on the recording's clock near the onset only (the
            // second after it): a sink whose clock wanders from the monotonic
            // one moves the whole run's fit, not this.
            startNearErr.append((rec.sampleTimeNearNs(onset) - (cueNs[trial] + periodMs * 1e6)) /
                                1e6);
            continue;
        }
        const double e = (sounds[i].onset - sounds[i - 1].onset) * 1000.0 / rate - double(periodMs);
        absErr.append(std::abs(e));
        if (i % 4 == 3 && trial < trials) {
            const double endNs = rec.sampleTimeNs(onset + v.size());
            const double trueMs = (cueNs[trial + 1] - endNs) / 1e6;
            rtErr.append(w.data.records[trial].reactionTime - trueMs);
        }
    }
    QVector<double> rtAbs;
    for (double e : qAsConst(rtErr))
        rtAbs.append(std::abs(e));
    const double startMin = *std::min_element(startErr.begin(), startErr.end());
    std::printf("server=%s trial_start_error_ms mean=%.2f min=%.2f max=%.2f spread=%.2f n=%d "
                "(parec clock, +-few ms)\n",
                qPrintable(server), meanOf(startErr), startMin, maxOf(startErr),
                maxOf(startErr) - startMin, startErr.size());
    QStringList each;
    for (double e : qAsConst(startErr))
        each << QString::number(e, 'f', 2);
    std::printf("server=%s trial_start_error_ms each: %s\n", qPrintable(server),
                qPrintable(each.join(' ')));
    each.clear();
    for (double e : qAsConst(startNearErr))
        each << QString::number(e, 'f', 2);
    const double nearMin = *std::min_element(startNearErr.begin(), startNearErr.end());
    std::printf("server=%s trial_start_error_near_ms mean=%.2f min=%.2f max=%.2f spread=%.2f "
                "each: %s\n",
                qPrintable(server), meanOf(startNearErr), nearMin, maxOf(startNearErr),
                maxOf(startNearErr) - nearMin, qPrintable(each.join(' ')));
    std::printf("server=%s rt_error_ms mean=%.2f max_abs=%.2f n=%d\n", qPrintable(server),
                meanOf(rtErr), maxOf(rtAbs), rtErr.size());
    std::printf("server=%s button_error_ms mean=%.2f p99=%.2f max=%.2f\n", qPrintable(server),
                meanOf(buttonMs), percentile(buttonMs, 0.99), maxOf(buttonMs));
    std::printf("server=%s ioi_error_ms mean=%.3f p99=%.3f max=%.3f n=%d\n", qPrintable(server),
                meanOf(absErr), percentile(absErr, 0.99), maxOf(absErr), absErr.size());
    std::printf("server=%s sounds_lost_samples=%d of %d\n", qPrintable(server), lost,
                sounds.size());
    w.subjectWindow->closeWithoutAsking();
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && QByteArray(argv[1]) == "--measure")
        return measure(argc, argv, argv[2], argc > 3 ? std::max(1, atoi(argv[3])) : 20);

    QCoreApplication app(argc, argv);
    const int trials = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    int status = 0;
    QStringList servers = {"pulseaudio", "pipewire"};
    if (argc > 2)
        servers = QStringList{argv[2]};
    for (const QString &server : qAsConst(servers)) {
        SoundServer s(server);
        QString why;
        if (!s.start(&why)) {
            std::printf("server=%s: not measured: %s\n", qPrintable(server), qPrintable(why));
            status = 1;
            continue;
        }
        QProcess child;
        child.setProcessEnvironment(s.environment());
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--measure", server, QString::number(trials)});
        // Every trial takes about 7 s at the defaults; far more means a hang.
        if (!child.waitForFinished(trials * 15000 + 30000)) {
            child.kill();
            child.waitForFinished(3000);
            std::printf("server=%s: the measurement did not end in time\n", qPrintable(server));
            status = 1;
        } else if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            status = 1;
        }
        std::fflush(stdout);
    }
    return status;
}
