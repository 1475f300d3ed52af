// The work between a listener's answer and the next trial, at the default
// settings: the deviant's rebuild and both spectra (BM_answerCompute), and the
// same plus the refresh of the four waveform and spectrum charts
// (BM_answerWithCharts), on a real main window rendering offscreen;
// BM_answerWithRepaint adds painting the four charts.
// Argument 0: sinusoidal carrier, frequency discrimination (the deviant's
// carrier moves); 1: noise carrier, modulation detection (its depth moves).
// BM_interleavedAnswerCompute: the same compute in an interleaved block of
// three frequency-discrimination tracks on carriers of 500, 1000 and 2000 Hz,
// with the next trial's track drawn and put into the window (so the standard
// is built anew whenever the track changes) as the block does after an answer.
//
//   turnaround --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "blocksession.h"
#include "blocktab.h"
#include "mainwindow.h"
#include "runjournal.h"
#include "staircase.h"
#include "trackrule.h"
#include "subjectwindow.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCharts/QChartView>

#include <benchmark/benchmark.h>

namespace {
MainWindow *window = nullptr;

// A full build as "View" leaves it, then the state of a running trial.
void prepare(MainWindow &w, int carrier)
{
    w.data.soundType = carrier;
    w.data.mainParameter = carrier == 0 ? 0 : 1;
    w.data.cf = {1000.0, 1000.0 * (1.0 - 0.05)};
    w.data.md = {0.0, 0.5};
    w.data.nTrials = 0;
    w.genWav();
    w.displayWav();
    w.genFFT();
    w.displayFFT();
    w.data.nTrials = 1;
}

// What the staircase changes between two trials, alternating between two
// values so every iteration builds a new deviant.
void moveDeviant(MainWindow &w, int carrier, int step)
{
    const double f = (step & 1) ? 0.05 : 0.04;
    if (carrier == 0)
        w.data.cf[1] = w.data.cf[0] * (1.0 - f);
    else
        w.data.md[1] = 10.0 * f;
    ++w.data.nTrials;
}

void BM_answerCompute(benchmark::State &state)
{
    const int carrier = int(state.range(0));
    MainWindow &w = *window;
    prepare(w, carrier);
    int step = 0;
    for (auto _ : state) {
        moveDeviant(w, carrier, step++);
        w.genWav();
        w.genFFT();
        benchmark::DoNotOptimize(w.ampSpectrumDev.constData());
        benchmark::ClobberMemory();
    }
}

void BM_answerWithCharts(benchmark::State &state)
{
    const int carrier = int(state.range(0));
    MainWindow &w = *window;
    prepare(w, carrier);
    int step = 0;
    for (auto _ : state) {
        moveDeviant(w, carrier, step++);
        w.genWav();
        w.updateWav();
        w.genFFT();
        w.updateFFT();
        benchmark::ClobberMemory();
    }
}

// For reference: the same plus painting the four charts at once, which the
// event loop otherwise does after the next trial has started.
void BM_answerWithRepaint(benchmark::State &state)
{
    const int carrier = int(state.range(0));
    MainWindow &w = *window;
    prepare(w, carrier);
    int step = 0;
    for (auto _ : state) {
        moveDeviant(w, carrier, step++);
        w.genWav();
        w.updateWav();
        w.genFFT();
        w.updateFFT();
        for (QtCharts::QChartView *v :
             {w.chartViewWavStd, w.chartViewWavDev, w.chartViewFFTStd, w.chartViewFFTDev})
            v->viewport()->repaint();
    }
}
// Starts the block anew on the window (its listener window open, no sound).
void startInterleavedBlock(MainWindow &w)
{
    if (w.subjectWindow)
        w.subjectWindow->hide();
    w.runState = MainWindow::RunState::Idle;
    Block block;
    block.order = BlockOrder::Interleaved;
    for (double carrier : {500.0, 1000.0, 2000.0}) {
        BlockCondition c;
        c.name = QString("f%1").arg(carrier);
        c.settings = w.data;
        c.settings.soundType = 0;
        c.settings.mainParameter = 0;
        c.settings.cf = {carrier, carrier};
        c.settings.resetMdFd = true;
        block.conditions.append(c);
    }
    w.blockSession->tab()->setBlock(block);
    w.blockSession->run();
}

void BM_interleavedAnswerCompute(benchmark::State &state)
{
    MainWindow &w = *window;
    QTemporaryDir journals;
    w.runJournal->setFolder(journals.path());
    w.pushButtonView->click();
    // Without an output the block is refused in a box, which must not wait.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    closer.start(50);
    startInterleavedBlock(w);
    closer.stop();
    if (!w.blockSession->isRunning()) {
        state.SkipWithError("the block did not start: it needs a sound output");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        // The answer just scored on the track in the window: right, right,
        // wrong, so that the tracks reverse and end.
        Data &d = w.data;
        ++d.nTrials;
        const int response = step++ % 3 == 2 ? 5 - 2 : 2;
        d.records.append(scoreAnswer(d.mainParameter, d.md[1], d.fd[1], 2, response, 500));
        advanceTrack(d);
        if (!runFinished(d))
            moveDeviant(d, d.track);
        w.blockSession->nextTrial();
        w.genWav();
        w.genFFT();
        benchmark::DoNotOptimize(w.ampSpectrumDev.constData());
        benchmark::ClobberMemory();
        if (runFinished(w.data)) {
            state.PauseTiming();
            w.blockSession->stopped();
            startInterleavedBlock(w);
            state.ResumeTiming();
        }
    }
    w.blockSession->stopped();
}
} // namespace

BENCHMARK(BM_answerCompute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_answerWithCharts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_answerWithRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_interleavedAnswerCompute)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    window = new MainWindow;
    window->show();
    QApplication::processEvents();
    benchmark::RunSpecifiedBenchmarks();
    delete window;
    return 0;
}
