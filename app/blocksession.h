#pragma once

#include "blockjournal.h"
#include "data.h"
#include "interleavedtracks.h"
#include "trackjournals.h"

#include <QObject>
#include <QString>

class BlockTab;
class BlockWindow;
class QJsonObject;
class QWidget;
class TrackTrend;
struct ParsedJournal;

// A block of runs played one after another in the window: the "Block" tab,
// the block's plan and seed, each run put into the window's data as "Go"
// prepares a run, each finished run saved without a dialog, the break before
// the next, and the block's journal header. Interleaved, every repetition of
// every condition is a track of one session (InterleavedTracks), each trial
// played in the window as its track's. The window calls in at the few points
// where a block differs; the block reaches the window through BlockWindow.
class BlockSession : public QObject
{
    Q_OBJECT

public:
    // `parent` owns the session and holds its boxes.
    BlockSession(BlockWindow &window, QWidget *parent);
    ~BlockSession() override;

    BlockTab *tab() const { return m_tab; }
    bool isRunning() const { return m_running; }

    // "Run block": checks every condition (one "Warning" box naming the first
    // that fails, nothing started), then plays the first run as "Go" does.
    void run();
    // "I am ready" began a run of the block: the journal of the run before,
    // kept through the break, goes.
    void runStarted();
    // After an answer and its journal line, before the next trial is built:
    // its random draws follow from the block's seed and the trial's place;
    // interleaved, the window holds the next trial's track from here on (the
    // last one answered when every track is finished).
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
    // The interleaved block of `tracks` goes on at its next trial, every
    // track rebuilt from its journal. False, after a "Warning" box, when they
    // do not rebuild one block.
    bool resumeTracks(const TrackJournals &tracks);

private:
    // Puts run `index` (from 1) into the window, ready for "I am ready".
    bool prepareRun(int index);
    // Writes the finished run's results and description; the path written,
    // or empty after a "Warning" box naming it.
    QString saveRun(const QJsonObject &interleaving);
    void showPlanProgress();
    // The block is over (ended or stopped): the window's journal no longer
    // writes it, every track not in the window goes, the tab is idle.
    void stop();

    bool interleaved() const;
    void swapIn(int track);
    // Interleaved: puts the next trial's track into the window; false when
    // every track is finished.
    bool prepareTrack();
    // Interleaved: the first trial's track put into the window, its stimuli
    // built and checked; false, the block stopped after its box, otherwise.
    bool startTracks();
    // Interleaved: every track's results computed and saved, the listener
    // shown each track's threshold.
    void tracksEnded();
    // The trend's series names: each track's condition and repetition.
    QStringList trackNames() const;

    BlockWindow &w;
    QWidget *m_parent;
    BlockTab *m_tab = nullptr;
    bool m_running = false;
    BlockPlace m_place;
    Data m_panel;              // the block's own settings, read from the panel
    QString m_device;          // their output's name, for the tracks' journals
    QString m_previousJournal; // the run before's, kept until the next starts
    InterleavedTracks m_tracks;
    TrackTrend *m_trend = nullptr;
};
