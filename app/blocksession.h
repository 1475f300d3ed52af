#pragma once

#include "blockjournal.h"
#include "data.h"

#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

namespace QtCharts {
class QLineSeries;
}
class BlockTab;
class MainWindow;
class RunJournal;
struct ParsedJournal;

// An interleaved block's journals: one per track, each path with its journal.
using TrackJournals = QVector<QPair<QString, ParsedJournal>>;

// A block of runs played one after another in the window: the "Block" tab,
// the block's plan and seed, each run put into the window's data as "Go"
// prepares a run, each finished run saved without a dialog, the break before
// the next, and the block's journal header. Interleaved, every repetition of
// every condition is a track of one session: each trial puts its track's data
// and journal into the window, so that the window's own operations play every
// track unchanged; it calls in at the few points where a block differs.
class BlockSession : public QObject
{
    Q_OBJECT

public:
    explicit BlockSession(MainWindow &window);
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

    // The journals in `folder` of the interleaved block that `journal` (at
    // `path`) belongs to, `path`'s first; just it for any other journal.
    static TrackJournals blockJournals(const QString &folder, const QString &path,
                                       const ParsedJournal &journal);

private:
    // Puts run `index` (from 1) into the window, ready for "I am ready".
    bool prepareRun(int index);
    // Writes the finished run's results and description; the path written,
    // or empty after a "Warning" box naming it.
    QString saveRun(const QJsonObject &interleaving = QJsonObject());
    void showPlanProgress();
    // The block is over (ended or stopped): the window's journal no longer
    // writes it, every track not in the window goes, the tab is idle.
    void stop();

    struct Track
    {
        Data data;                           // in the window while it is the current track
        std::unique_ptr<RunJournal> journal; // likewise
        QVector<int> blockTrials;            // block-wide number of each answered trial
        // The track's frozen standard, kept while another track plays, as a
        // run keeps its own.
        QVector<double> wavStd, timeAxis;
    };
    bool interleaved() const;
    void swapIn(int track);
    void swapOut();
    // Interleaved: puts the next trial's track into the window; false when
    // every track is finished.
    bool prepareTrack();
    // Interleaved: the first trial's track put into the window, its stimuli
    // built and checked; false, the block stopped after its box, otherwise.
    bool startTracks();
    // Track `track`'s journal in the window's journal folder, its header
    // holding `place` with the track's own index.
    std::unique_ptr<RunJournal> newTrackJournal(const BlockPlace &place, int track) const;
    // Interleaved: every track's results computed and saved, the listener
    // shown each track's threshold.
    void tracksEnded();
    // The trend shows one series per track while a block's tracks play and
    // after their end, until the next run starts.
    void showTrackSeries();
    void addTrackPoint(int track);
    void removeTrackSeries();

    MainWindow &w;
    BlockTab *m_tab = nullptr;
    bool m_running = false;
    BlockPlace m_place;
    Data m_panel;                                  // the block's own settings, read from the panel
    QString m_device;                              // their output's name, for the tracks' journals
    QString m_previousJournal;                     // the run before's, kept until the next starts
    std::vector<Track> m_tracks;                   // interleaved: every track of the block
    QVector<int> m_history;                        // the track of every block trial so far
    int m_current = -1;                            // the track in the window, -1 for none
    std::vector<QtCharts::QLineSeries *> m_series; // the trend's, one per track
};
