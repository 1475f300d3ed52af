#pragma once

#include "blockjournal.h"
#include "data.h"

#include <QObject>
#include <QString>

class BlockTab;
class MainWindow;
struct ParsedJournal;

// A block of runs played one after another in the window: the "Block" tab,
// the block's plan and seed, each run put into the window's data as "Go"
// prepares a run, each finished run saved without a dialog, the break before
// the next, and the block's journal header. The window's own operations play
// every run unchanged; it calls in at the few points where a block differs.
class BlockSession : public QObject
{
    Q_OBJECT

public:
    explicit BlockSession(MainWindow &window);

    BlockTab *tab() const { return m_tab; }
    bool isRunning() const { return m_running; }

    // "Run block": checks every condition (one "Warning" box naming the first
    // that fails, nothing started), then plays the first run as "Go" does.
    void run();
    // "I am ready" began a run of the block: the journal of the run before,
    // kept through the break, goes.
    void runStarted();
    // After an answer, before the next trial is built: its random draws
    // follow from the block's seed and the trial's place.
    void nextTrial();
    // The run ended with its results computed: saved without a dialog, then
    // the break before the next run, or the block's end. False when no block
    // runs (the window saves as for a run of its own).
    bool runEnded();
    // The run stopped before its end (listener window closed, a fault): the
    // block stops there; its journal is offered as an interrupted run.
    void stopped();
    // A journal of a block's run is resumed in the window (its data applied):
    // the block goes on from it. False when the journal holds no block.
    bool resume(const ParsedJournal &journal);
    // A journal kept between two runs of a block (the run before saved) is
    // resumed: the block goes on with the next run. False when it cannot.
    bool resumeAfter(const QString &path, const ParsedJournal &journal);

private:
    // Puts run `index` (from 1) into the window, ready for "I am ready".
    bool prepareRun(int index);
    // Writes the finished run's results and description; the path written,
    // or empty after a "Warning" box naming it.
    QString saveRun();
    void showPlanProgress();
    void stop();

    MainWindow &w;
    BlockTab *m_tab = nullptr;
    bool m_running = false;
    BlockPlace m_place;
    Data m_panel;              // the block's own settings, read from the panel
    QString m_previousJournal; // the run before's, kept until the next starts
};
