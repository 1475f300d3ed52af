// Onset timing of interval playback through PulseAudio's null sink.
//
// Plays trials at the default timing (600 ms stimuli, 1000 ms silence, 40000
// Hz) with a real MainWindow, records the sink's monitor, finds each
// interval's onset to the sample and prints the error of every inter-onset
// interval against the period T, and the delay of each onset after the time
// it was due (k x T after the trial's start, plus the silent lead).
// The stimulus is a known test signal of the default length whose samples are
// never zero (0.3 + 0.2 sin), so the first non-zero sample after the silence
// is the onset. Starts its own null-sink server when none answers.
//
// Usage: onset_timing [trials]   (default 20)

#include "../tests/common/sinkrecording.h"
#include "audiobytes.h"
#include "mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
bool serverAnswers()
{
    QProcess p;
    p.start("pactl", {"info"});
    return p.waitForFinished(3000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A server of our own, as scripts/test starts one; stopped by its pid.
struct OwnServer
{
    QTemporaryDir runtime;
    qint64 pid = 0;

    bool start()
    {
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        qputenv("PULSE_RUNTIME_PATH", (runtime.path() + "/pulse").toUtf8());
        qunsetenv("PULSE_SERVER");
        QProcess::execute("pulseaudio",
                          {"--daemonize=yes", "--exit-idle-time=-1", "--disallow-exit", "-n",
                           "--load=module-null-sink sink_name=testsink rate=40000 "
                           "format=float32le channels=1",
                           "--load=module-native-protocol-unix"});
        for (int i = 0; i < 50 && !pid; ++i) {
            QFile f(runtime.path() + "/pulse/pid");
            if (f.open(QIODevice::ReadOnly) && serverAnswers())
                pid = f.readAll().trimmed().toLongLong();
            else
                QThread::msleep(100);
        }
        QProcess::execute("pactl", {"set-default-sink", "testsink"});
        return pid > 0;
    }
    ~OwnServer()
    {
        if (pid > 0)
            QProcess::execute("kill", {QString::number(pid)});
    }
};

double percentile(QVector<double> v, double p)
{
    if (v.isEmpty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const int i = std::min(v.size() - 1, int(std::ceil(p * v.size())) - 1);
    return v[std::max(0, i)];
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int trials = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    OwnServer own;
    if (!serverAnswers()) {
        if (!own.start()) {
            std::fprintf(stderr, "no PulseAudio server and none could be started\n");
            return 1;
        }
        std::printf("started own null-sink server, pid %lld\n", own.pid);
    }

    QApplication app(argc, argv);
    MainWindow w;
    const int rate = SinkRecorder::kRate;
    w.data.fs = rate;
    w.data.dur = {0.6, 0.6};
    w.data.silentInterval = 1.0;
    const int n = int(0.6 * rate);
    w.data.nSamples = {n, n};
    w.wavStd.resize(n);
    for (int i = 0; i < n; ++i)
        w.wavStd[i] = 0.3 + 0.2 * std::sin(2.0 * M_PI * i / 97.0);
    w.wavDev = w.wavStd;
    const int periodMs = trialPeriodMs(w.data.silentInterval, w.data.dur);

    QElapsedTimer clock;
    clock.start();
    QVector<qint64> tickNs;
    QVector<qint64> trialStartNs; // when playWav started each trial's timer
    QEventLoop trialDone;
    QObject::connect(&w, &MainWindow::soundPlaying, [&](int index) {
        if (index > 0)
            tickNs.append(clock.nsecsElapsed());
        else if (index == -1)
            trialDone.quit();
    });

    SinkRecorder rec;
    if (!rec.start(clock)) {
        std::fprintf(stderr, "parec delivered nothing from testsink.monitor\n");
        return 1;
    }
    for (int t = 0; t < trials; ++t) {
        w.intervalIndex = 0;
        w.data.reversalCount = 0;
        trialStartNs.append(clock.nsecsElapsed());
        w.playWav();
        QTimer limit; // a trial that never ends still lets the run finish
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &trialDone, &QEventLoop::quit);
        limit.start(4 * periodMs + 3000);
        trialDone.exec();
        QEventLoop gap;
        QTimer::singleShot(300, &gap, &QEventLoop::quit);
        gap.exec();
    }
    const QVector<float> heard = rec.stop();
    const QVector<Sound> sounds = findSounds(heard, rate / 10);
    std::printf("trials %d, ticks %d, sounds found %d, period T = %d ms\n", trials, tickNs.size(),
                sounds.size(), periodMs);
    if (sounds.size() != tickNs.size() || sounds.size() != 4 * trials) {
        std::fprintf(stderr, "sound count does not match the ticks\n");
        return 1;
    }

    QVector<double> ioiErr, absErr, delayMs;
    int incomplete = 0;
    for (int i = 0; i < sounds.size(); ++i) {
        incomplete += sounds[i].length != n;
        // Interval k of a trial is due k x T after playWav, and its first
        // sample a silent lead after that; what the sink shows beyond that is
        // the delay of output start-up and of the server.
        const double dueNs =
            trialStartNs[i / 4] + (i % 4 + 1) * periodMs * 1e6 + kLeadInSeconds * 1e9;
        delayMs.append((rec.sampleTimeNs(sounds[i].onset) - dueNs) / 1e6);
        if (i % 4 == 0)
            continue;
        const double e = (sounds[i].onset - sounds[i - 1].onset) * 1000.0 / rate - double(periodMs);
        ioiErr.append(e);
        absErr.append(std::abs(e));
        std::printf("trial %2d interval %d-%d: ioi error %+.3f ms\n", i / 4 + 1, i % 4, i % 4 + 1,
                    e);
    }
    double mean = 0, meanDelay = 0;
    for (double e : absErr)
        mean += e / absErr.size();
    for (double d : delayMs)
        meanDelay += d / delayMs.size();
    std::printf("sounds with a missing or extra sample: %d of %d\n", incomplete, sounds.size());
    std::printf("onset after its due time (sink clock related by parec arrival, +-few ms): mean "
                "%.2f ms, min %.2f, max %.2f\n",
                meanDelay, *std::min_element(delayMs.begin(), delayMs.end()),
                *std::max_element(delayMs.begin(), delayMs.end()));
    std::printf("ioi_error_ms mean=%.3f p99=%.3f max=%.3f n=%d\n", mean, percentile(absErr, 0.99),
                *std::max_element(absErr.begin(), absErr.end()), absErr.size());
    return 0;
}
