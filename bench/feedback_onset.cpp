// How late the trial after an answer starts with feedback on, at a short
// trial period, through a recorded null sink, on PulseAudio and on PipeWire's
// PulseAudio service.
//
// For each server it starts a server of its own (see soundserver.h) and runs
// the measurement in a child process of itself (Qt keeps one connection to a
// sound server per process). The child runs a real run through the main
// window and the listener window with feedback on, stimuli of `dur` ms and
// silences of `dur` ms (period T = 2 x dur), answering each trial 150 to 340
// ms after its answer window opened with a key stamped when "pressed". It
// records the sink's monitor, finds each trial's first onset and compares it
// with its due time: T after "I am ready" for the first trial, the feedback's
// 500 ms and T after the answer for the others. The first trial is reported
// apart: nothing comes before "I am ready" that its stream could start in.
//
// Usage: feedback_onset [trials] [dur_ms] [server]   (default 20, 50, both)
//        feedback_onset --measure <server> <trials> <dur_ms>   (the child)
// Exit status: 0 when every server was measured, 1 otherwise.

#include "../tests/common/sinkrecording.h"
#include "answeredtrials.h"
#include "audiobytes.h"
#include "listenerkeys.h"
#include "listeneroptions.h"
#include "mainwindow.h"
#include "runjournal.h"
#include "soundserver.h"
#include "subjectwindow.h"
#include "timing.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {
double median(QVector<double> v)
{
    if (v.isEmpty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const int n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int measure(int argc, char **argv, const QString &server, int trials, int durMs)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir journals;
    MainWindow w;
    w.runJournal->setFolder(journals.path());
    w.show();
    w.lineEditDurStd->setText(QString::number(durMs));
    w.lineEditDurDev->setText(QString::number(durMs));
    w.lineEditSilentInterval->setText(QString::number(durMs));
    w.lineEditNReversals->setText("100"); // the run outlasts the trials measured
    w.checkBoxSaveData->setChecked(false);
    w.listenerOptions->comboBoxFeedback->setCurrentIndex(1);
    w.pushButtonView->click();
    w.pushButtonGo->click();
    SubjectWindow *s = w.subjectWindow;
    if (!s) {
        std::printf("server=%s: \"Go\" opened no listener window\n", qPrintable(server));
        return 1;
    }
    const int periodMs = trialPeriodMs(w.data.silentInterval, w.data.dur);

    QElapsedTimer clock;
    clock.start();
    ListenerKeys keys(s, clock);
    QVector<double> firstLead; // zeros each trial's first interval starts with
    SinkRecorder rec;
    const std::optional<QVector<float>> recorded =
        recordAnsweredTrials(w, keys, rec, clock, trials,
                             (trials + 1) * (4 * periodMs + kFeedbackMs + 5000), [&](int index) {
                                 if (index != 1)
                                     return;
                                 const QVector<double> &v = w.intervalSamples(0, w.stimSequence[0]);
                                 int lead = 0;
                                 while (lead < v.size() && float(v[lead]) == 0.0f)
                                     ++lead;
                                 firstLead.append(lead);
                             });
    if (!recorded) {
        std::printf("server=%s: parec delivered nothing from testsink.monitor\n",
                    qPrintable(server));
        return 1;
    }
    const QVector<qint64> &cueNs = keys.pressedNs(); // "I am ready" and each answer
    const QVector<float> &heard = *recorded;
    // Sounds closer than a silence are one: the gaps within a trial are
    // `dur` ms, between trials at least the feedback's 500 ms.
    const QVector<Sound> sounds = findSounds(heard, SinkRecorder::kRate * durMs / 2000);
    const int expected = 4 * (trials + 1);
    if (sounds.size() != expected || firstLead.size() != trials + 1 || cueNs.size() != trials + 1) {
        std::printf("server=%s: %d sounds for %d trials (%d answers)\n", qPrintable(server),
                    sounds.size(), trials + 1, cueNs.size() - 1);
        return 1;
    }
    QVector<double> late;
    double firstLate = 0;
    QStringList each;
    for (int trial = 0; trial <= trials; ++trial) {
        const qint64 onset = sounds[4 * trial].onset - qint64(firstLead[trial]);
        const double dueNs = cueNs[trial] + (periodMs + (trial > 0 ? kFeedbackMs : 0)) * 1e6;
        const double ms = (rec.sampleTimeNearNs(onset) - dueNs) / 1e6;
        if (trial == 0) {
            firstLate = ms;
            continue;
        }
        late.append(ms);
        each << QString::number(ms, 'f', 1);
    }
    std::printf("server=%s T=%d ms feedback on: after an answer the trial starts late by "
                "median %.2f ms, min %.2f, max %.2f (n=%d); the first, after \"I am ready\", "
                "%.2f ms\n",
                qPrintable(server), periodMs, median(late),
                *std::min_element(late.begin(), late.end()),
                *std::max_element(late.begin(), late.end()), late.size(), firstLate);
    std::printf("server=%s each: %s\n", qPrintable(server), qPrintable(each.join(' ')));
    s->closeWithoutAsking();
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc > 4 && QByteArray(argv[1]) == "--measure")
        return measure(argc, argv, argv[2], std::max(1, atoi(argv[3])),
                       std::max(10, atoi(argv[4])));

    QCoreApplication app(argc, argv);
    const int trials = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int durMs = argc > 2 ? std::max(10, atoi(argv[2])) : 50;
    QStringList servers = {"pulseaudio", "pipewire"};
    if (argc > 3)
        servers = QStringList{argv[3]};
    int status = 0;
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
                    {"--measure", server, QString::number(trials), QString::number(durMs)});
        if (!child.waitForFinished(trials * 10000 + 30000)) {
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
