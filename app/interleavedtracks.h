#pragma once

#include "blockjournal.h"
#include "blockwindow.h"
#include "trackjournals.h"

#include <QString>
#include <QVector>

#include <memory>
#include <vector>

// An interleaved block's tracks: every repetition of every condition is a
// run of its own, held out of the window between its trials. Each trial puts
// the track it belongs to into the window (its data, journal and standard),
// so that the window's own operations play every track unchanged.
class InterleavedTracks
{
public:
    explicit InterleavedTracks(BlockWindow &window);
    ~InterleavedTracks();

    // One new track for each planned run of `place`: its condition on the
    // block's `panel` settings, with a journal of its own.
    void start(const BlockPlace &place, const Data &panel);
    // The tracks of `place` rebuilt from their `journals`; a track that had
    // not begun starts afresh from its condition on the settings its block
    // was played with, which go into *panel. The problem, nothing changed,
    // when the journals do not rebuild one block.
    QString rebuild(const BlockPlace &place, const TrackJournals &journals, Data *panel);
    // Every track not in the window goes; the one in it stays there.
    void clear();

    int count() const { return int(m_tracks.size()); }
    // The track in the window, -1 for none.
    int current() const { return m_current; }
    // The block's trials answered so far, of every track.
    int trialsAnswered() const { return m_history.size(); }
    // A track's run; the window's for the current track.
    const Data &data(int track) const;
    // The block-wide number of each answered trial of a track.
    const QVector<int> &blockTrials(int track) const { return m_tracks[track].blockTrials; }

    void swapIn(int track);
    void swapOut();
    // The current track's trial was answered: it counts as the block's next
    // trial. The track it was, still in the window.
    int countAnswer();
    // The next trial's track, drawn by the block's rule from its seed, goes
    // into the window, its journal numbering the trial block-wide; -1, the
    // window left as it is, when every track is finished. `device` is the
    // output's name for a journal opened now.
    int swapInNext(const BlockPlace &place, const QString &device);
    // Every track out of the window keeps its journal, to be offered as the
    // block interrupted; the path of the first one holding an answer, or empty.
    QString keepHeldJournals();

private:
    // Track `track`'s journal in the window's journal folder, its header
    // holding `place` with the track's own index.
    std::unique_ptr<RunJournal> newJournal(const BlockPlace &place, int track) const;

    struct Track
    {
        HeldRun run;              // in the window while it is the current track
        QVector<int> blockTrials; // block-wide number of each answered trial
    };
    BlockWindow &w;
    std::vector<Track> m_tracks;
    QVector<int> m_history; // the track of every block trial so far
    int m_current = -1;
};
