// Onset timing of a trial's intervals through a recorded null sink, on
// PulseAudio and on PipeWire's PulseAudio service.
//
// For each server it starts a server of its own (see soundserver.h), runs
// the measurement in a child process of itself (Qt keeps one connection to a
// sound server per process) with a time limit, and stops the server again.
// The child plays trials at the default timing (600 ms stimuli, 1000 ms
// silence, 40000 Hz) with a real MainWindow, records the sink's monitor,
// finds each interval's onset to the sample and compares every inter-onset
// interval with the period T. The stimulus is a known test signal of the
// default length whose samples are never zero (0.3 + 0.2 sin), so the first
// non-zero sample after the silence is the onset; a sound that is not heard
// sample for sample as sent counts as having lost a sample.
//
// Usage: onset_timing [trials]                 (default 20, both servers)
//        onset_timing --measure <server> [trials]  (the child: server running)
// Exit status: 0 when every server was measured, 1 otherwise.

#include "../tests/common/sinkrecording.h"
#include "audiobytes.h"
#include "mainwindow.h"
#include "soundserver.h"
#include "trialstream.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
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
    MainWindow w;
    const int rate = SinkRecorder::kRate;
    w.data.fs = w.wavFs = rate;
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
    QVector<qint64> buttonNs;
    QVector<qint64> trialStartNs; // when playWav started each trial
    QEventLoop trialDone;
    QObject::connect(&w, &MainWindow::soundPlaying, [&](int index) {
        if (index > 0)
            buttonNs.append(clock.nsecsElapsed());
        else if (index == -1)
            trialDone.quit();
    });

    SinkRecorder rec;
    if (!rec.start(clock)) {
        std::printf("server=%s: parec delivered nothing from testsink.monitor\n",
                    qPrintable(server));
        return 1;
    }
    for (int t = 0; t < trials; ++t) {
        w.intervalIndex = 0;
        w.data.reversalCount = 0;
        w.runState = MainWindow::RunState::Idle;
        trialStartNs.append(clock.nsecsElapsed());
        w.playWav();
        QTimer limit; // a trial that never ends still lets the run finish
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &trialDone, &QEventLoop::quit);
        limit.start(4 * periodMs + 5000);
        trialDone.exec();
        QEventLoop gap;
        QTimer::singleShot(300, &gap, &QEventLoop::quit);
        gap.exec();
    }
    const QVector<float> heard = rec.stop();
    const QVector<Sound> sounds = findSounds(heard, rate / 10);
    std::printf("server=%s trials %d, buttons %d, sounds found %d, period T = %d ms\n",
                qPrintable(server), trials, buttonNs.size(), sounds.size(), periodMs);
    if (sounds.size() != buttonNs.size() || sounds.size() != 4 * trials) {
        std::printf("server=%s: sound count does not match the trials\n", qPrintable(server));
        return 1;
    }

    QVector<double> absErr, delayMs, buttonMs;
    int lost = 0;
    for (int i = 0; i < sounds.size(); ++i) {
        bool whole = sounds[i].length == n;
        for (int j = 0; whole && j < n; ++j)
            whole = heard[sounds[i].onset + j] == float(w.wavStd[j]);
        lost += !whole;
        // Interval k of a trial is due k x T after playWav; what the sink
        // shows beyond that is the stream's start-up and the server.
        const double onsetNs = rec.sampleTimeNs(sounds[i].onset);
        const double dueNs = trialStartNs[i / 4] + (i % 4 + 1) * periodMs * 1e6;
        delayMs.append((onsetNs - dueNs) / 1e6);
        buttonMs.append(std::abs(buttonNs[i] - onsetNs) / 1e6);
        if (i % 4 == 0)
            continue;
        const double e = (sounds[i].onset - sounds[i - 1].onset) * 1000.0 / rate - double(periodMs);
        absErr.append(std::abs(e));
    }
    std::printf(
        "server=%s onset_after_due_ms mean=%.2f min=%.2f max=%.2f (parec clock, +-few ms)\n",
        qPrintable(server), meanOf(delayMs), *std::min_element(delayMs.begin(), delayMs.end()),
        maxOf(delayMs));
    std::printf("server=%s button_error_ms mean=%.2f p99=%.2f max=%.2f\n", qPrintable(server),
                meanOf(buttonMs), percentile(buttonMs, 0.99), maxOf(buttonMs));
    std::printf("server=%s ioi_error_ms mean=%.3f p99=%.3f max=%.3f n=%d\n", qPrintable(server),
                meanOf(absErr), percentile(absErr, 0.99), maxOf(absErr), absErr.size());
    std::printf("server=%s sounds_lost_samples=%d of %d\n", qPrintable(server), lost,
                sounds.size());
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
    for (const QString server : {"pulseaudio", "pipewire"}) {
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
