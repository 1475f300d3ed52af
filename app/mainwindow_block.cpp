// The window as a block of runs sees it (BlockWindow).
#include "mainwindow.h"

#include "chartdata.h"
#include "interruptedrun.h"
#include "runanalysis.h"
#include "runjournal.h"
#include "runstatus.h"
#include "subjectwindow.h"

#include <QDebug>
#include <QLineEdit>
#include <QTimer>

Data &MainWindow::run()
{
    return data;
}

RunJournal &MainWindow::journal()
{
    return *runJournal;
}

// Exchanges the run and its journal instead of copying them, so `held` then keeps what the window
// had and swapOutRun can put it back. A held standard is taken over together with its time axis.
void MainWindow::swapInRun(HeldRun &held)
{
    std::swap(data, held.data);
    std::swap(runJournal, held.journal);
    // A run that has not played yet builds its own standard.
    buildStandardNext = held.standard.isEmpty();
    if (!held.standard.isEmpty()) {
        wavStd = held.standard;
        timeAxis = held.timeAxis;
    }
}

// The standard and its time axis are copied out, not exchanged, so the window keeps them too. A
// standard stored here is what lets the next swapInRun skip building one.
void MainWindow::swapOutRun(HeldRun &held)
{
    std::swap(data, held.data);
    std::swap(runJournal, held.journal);
    held.standard = wavStd;
    held.timeAxis = timeAxis;
}

bool MainWindow::runUnderWay() const
{
    return runState != RunState::Idle;
}

bool MainWindow::readPanel()
{
    return getParameters();
}

QString MainWindow::resultsFolder() const
{
    return lineEditFilePath->text();
}

bool MainWindow::checkOutput()
{
    return checkOutputDevice();
}

// Tries `run` out in the window's own `data`, because genWav takes no run of its own, then puts
// the former run back. With an empty result the stimuli built for `run` stay in place, although
// `data` is the former run again.
QString MainWindow::clipProblemOf(const Data &run)
{
    const Data shown = data;
    data = run;
    buildStandardNext = true;
    genWav();
    const QString problem = clipProblem();
    data = shown;
    // The charts show the panel's stimuli again.
    if (!problem.isEmpty())
        rebuildStimuli();
    return problem;
}

bool MainWindow::loadRun(const Data &run)
{
    if (run.levelUnit == 1 && !run.calibration.how.isEmpty())
        qInfo().noquote() << "Level in dB SPL under the calibration:" << run.calibration.how;
    data = run;
    showRunInPanel();
    buildStandardNext = true;
    rebuildStimuli();
    restoreTrend();
    return checkStimuliFit();
}

void MainWindow::showRunInPanel()
{
    showChoices();
    fillPanel();
    updateFileName();
}

void MainWindow::openListener()
{
    openSubjectWindow();
}

void MainWindow::showProgress(const QString &text)
{
    runStatus->showProgress(text);
}

void MainWindow::showBreak(const QString &text)
{
    // This state is not Idle, so runUnderWay() stays true during the break, with or without a
    // listener's window.
    runState = RunState::AwaitingReady;
    if (subjectWindow) {
        // The next run's own instructions (a block's conditions may differ).
        subjectWindow->setInstructions(data.instructions);
        subjectWindow->showBreak(text);
    }
}

void MainWindow::showBlockEnd(const QString &listenerText, const QString &experimenterText)
{
    // Goes first, so that the block's texts written below stand; an empty text leaves its side as
    // showRunEnd left it.
    showRunEnd();
    if (!experimenterText.isEmpty()) {
        runStatus->showProgress(experimenterText);
        runStatus->showAnalysis(QString());
    }
    if (subjectWindow && !listenerText.isEmpty())
        subjectWindow->showEnd(listenerText);
}

void MainWindow::closeListener()
{
    if (subjectWindow)
        subjectWindow->closeWithoutAsking();
}

QtCharts::QChart *MainWindow::trendChart()
{
    return chartTrend;
}

void MainWindow::fitTrendAxes(int nTrials, const QVector<double> &values)
{
    for (double v : values)
        updateTrendRange(v, 2, &trendYMin, &trendYMax);
    showTrendAxes(nTrials, true);
}

double MainWindow::lastTrendValue() const
{
    // With no values yet the index is -1, for which value() gives 0 instead of failing.
    return trendY.value(trendY.size() - 1);
}

QString MainWindow::runEndLines()
{
    runAnalysis->object(); // waits for the fit when it is still running
    const QString analysis = runAnalysis->summary();
    return runResultLine() + (analysis.isEmpty() ? QString() : '\n' + analysis);
}

void MainWindow::analyseRun()
{
    runAnalysis->start(data, runDescription(true).seed);
}

void MainWindow::offerInterrupted(const QString &path)
{
    // Runs from the event loop, after this call has returned, so `path` is captured by value. With
    // `this` as context the call is dropped if the window goes first.
    QTimer::singleShot(0, this, [this, path] { offerInterruptedRun(*this, path); });
}
