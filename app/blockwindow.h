#pragma once

#include "data.h"

#include <QString>
#include <QVector>

#include <memory>

namespace QtCharts {
class QChart;
}
class RunJournal;
struct DescriptionRun;

// A run held out of the window while another plays there: an interleaved
// block's track between two of its trials.
struct HeldRun
{
    Data data;
    std::unique_ptr<RunJournal> journal;
    // Its frozen standard as built at its first trial, kept as a run keeps
    // its own; empty before that trial.
    QVector<double> standard, timeAxis;
};

// What a block of runs needs of the window that plays them. The window plays
// every run of a block with its own operations; through this the block puts
// its runs into the window, starts them, saves them and shows its progress.
// The window tells the block of a run's start, a scored trial and a run's end
// through BlockSession.
class BlockWindow
{
public:
    virtual ~BlockWindow() = default;

    // The run in the window: its settings, trials and results.
    virtual Data &run() = 0;
    // The journal of the run in the window.
    virtual RunJournal &journal() = 0;
    // `held` goes into the window (with its standard, or building one at
    // its first trial); the run there before is held in its place.
    virtual void swapInRun(HeldRun &held) = 0;
    // The reverse of swapInRun: the window's run, with the standard it was
    // played with, goes back into `held`.
    virtual void swapOutRun(HeldRun &held) = 0;

    // Starting a run
    // A run, the listener window's or a block's, is under way.
    virtual bool runUnderWay() const = 0;
    // Reads the panel into run(); false, run() unchanged, after a "Warning" box.
    virtual bool readPanel() = 0;
    // Settings read from a file or a run, shown in the panel.
    virtual void showSettings(const Data &settings) = 0;
    // The results folder the panel shows.
    virtual QString resultsFolder() const = 0;
    // False, after a "Warning" box, when the output refuses the stimuli's format.
    virtual bool checkOutput() = 0;
    // The "Warning" text for stimuli of `run` beyond full scale, or empty;
    // run() stays in the window.
    virtual QString clipProblemOf(const Data &run) = 0;
    // Puts `run` into the window ready for "I am ready": shown in the panel,
    // its stimuli built with a new standard, its trend drawn. False after a
    // "Warning" box when the stimuli do not fit full scale.
    virtual bool loadRun(const Data &run) = 0;
    // The panel shows run(), without the reactions of a changed choice.
    virtual void showRunInPanel() = 0;
    // The stimuli of run() built and charted, as before every trial.
    virtual void rebuildStimuli() = 0;
    // False, after a "Warning" box, when the stimuli are beyond full scale.
    virtual bool checkStimuliFit() = 0;
    // The listener window opens, waiting for "I am ready".
    virtual void openListener() = 0;

    // Progress
    // Under the charts, for the experimenter.
    virtual void showProgress(const QString &text) = 0;
    // Between two runs: the listener reads `text`; "I am ready" starts the next.
    virtual void showBreak(const QString &text) = 0;
    // The block's end: the finished run's result, and `listenerText` (when
    // not empty) in the listener window; `experimenterText` (when not empty)
    // under the charts in place of the last run's lines (an interleaved
    // block's tracks, each under its name).
    virtual void showBlockEnd(const QString &listenerText,
                              const QString &experimenterText = QString()) = 0;
    // Closes the listener window without asking, as after a fault.
    virtual void closeListener() = 0;
    // The trend chart, drawn anew from run()'s trials by restoreTrend.
    virtual QtCharts::QChart *trendChart() = 0;
    virtual void restoreTrend() = 0;
    // The trend's axes fit `nTrials` trials and `values` beside the window's own.
    virtual void fitTrendAxes(int nTrials, const QVector<double> &values) = 0;
    // The trend's value of the trial just scored.
    virtual double lastTrendValue() const = 0;

    // A run's end
    // What the description says of run() beyond its data.
    virtual DescriptionRun runDescription(bool completed) const = 0;
    // The fit and interval bias of run(), seeded by its own run.
    virtual void analyseRun() = 0;
    // The experimenter's lines for the finished run(): its result and its
    // analysis, waited for.
    virtual QString runEndLines() = 0;
    // Saves the finished run() as asked, or keeps it for "Save run…".
    virtual void saveFinishedRun() = 0;
    // The journal at `path` is offered in the "Interrupted run" box, once the
    // event loop is back.
    virtual void offerInterrupted(const QString &path) = 0;
};
