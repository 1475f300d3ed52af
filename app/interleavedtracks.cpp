/*
 * Keeps the tracks of an interleaved block and lends them to the window one trial at a time.
 * start() or rebuild() fills the list; then each trial goes through swapInNext(), countAnswer()
 * and swapOut(). The shared history of answered trials numbers the next trial and feeds the choice
 * of its track.
 */
#include "interleavedtracks.h"

#include "blockrun.h"
#include "interleave.h"
#include "runjournal.h"

#include <QFileInfo>

InterleavedTracks::InterleavedTracks(BlockWindow &window)
    : w(window)
{}

// Defined here because destroying the held journals needs the complete RunJournal, which the
// header only forward-declares.
InterleavedTracks::~InterleavedTracks() = default;

void InterleavedTracks::start(const BlockPlace &place, const Data &panel)
{
    m_tracks.clear();
    m_history.clear();
    m_current = -1;
    for (int k = 0; k < place.plan.size(); ++k) {
        Track t;
        t.run.data = conditionRunData(place.block, place.plan[k].condition, panel);
        t.run.journal = newJournal(place, k);
        m_tracks.push_back(std::move(t));
    }
}

QString InterleavedTracks::rebuild(const BlockPlace &place, const TrackJournals &journals,
                                   Data *panel)
{
    // Built aside, so that an early return leaves the present tracks and *panel untouched.
    std::vector<Track> rebuilt(place.plan.size());
    QVector<QVector<int>> numbers(place.plan.size());
    for (const auto &[path, j] : journals) {
        const int k = j.start.block.value("index").toInt() - 1;
        // Journals count tracks from 1, so index 3 fills slot 2; a missing index reads as 0 and is
        // refused, as is a second journal for a filled slot.
        if (k < 0 || k >= int(rebuilt.size()) || rebuilt[k].run.journal)
            return "the tracks' journals do not fit together";
        HeldRun &run = rebuilt[k].run;
        applyJournal(j, run.data);
        run.journal = std::make_unique<RunJournal>();
        run.journal->setFolder(QFileInfo(path).path());
        run.journal->prepareResume(path, j);
        rebuilt[k].blockTrials = j.blockTrials;
        numbers[k] = j.blockTrials;
    }
    QString problem;
    // The reverse of countAnswer(): tracks numbered {1, 3} and {2} stand for the history 0, 1, 0.
    const QVector<int> history = interleavedHistory(numbers, &problem);
    if (!problem.isEmpty())
        return problem;
    if (history.isEmpty())
        return "no track holds a trial";
    // The block's own settings are those its tracks were played with; a
    // track that had not begun starts afresh from its condition.
    *panel = rebuilt[history.first()].run.data;
    for (int k = 0; k < int(rebuilt.size()); ++k) {
        if (rebuilt[k].run.journal)
            continue;
        rebuilt[k].run.data = conditionRunData(place.block, place.plan[k].condition, *panel);
        rebuilt[k].run.journal = newJournal(place, k);
    }
    m_tracks = std::move(rebuilt);
    m_history = history;
    m_current = -1;
    return QString();
}

void InterleavedTracks::clear()
{
    m_current = -1;
    m_tracks.clear();
}

const Data &InterleavedTracks::data(int track) const
{
    // While a track is in the window, its slot holds the run that was there before.
    return track == m_current ? w.run() : m_tracks[track].run.data;
}

std::unique_ptr<RunJournal> InterleavedTracks::newJournal(const BlockPlace &place, int track) const
{
    auto journal = std::make_unique<RunJournal>();
    journal->setFolder(w.journal().folder());
    BlockPlace own = place;
    own.index = track + 1;
    journal->setBlock(journalBlockObject(own, FDMD_VERSION));
    return journal;
}

void InterleavedTracks::swapIn(int track)
{
    w.swapInRun(m_tracks[track].run);
    m_current = track;
}

void InterleavedTracks::swapOut()
{
    if (m_current < 0)
        return;
    w.swapOutRun(m_tracks[m_current].run);
    m_current = -1;
}

int InterleavedTracks::countAnswer()
{
    const int track = m_current;
    // Numbered before the history grows: after 4 answers this trial is number 5.
    m_tracks[track].blockTrials.append(m_history.size() + 1);
    m_history.append(track);
    return track;
}

int InterleavedTracks::swapInNext(const BlockPlace &place, const QString &device)
{
    QVector<bool> finished;
    // Reads the slots directly, so the last track must have been swapped out first.
    for (const Track &t : m_tracks)
        finished.append(runFinished(t.run.data));
    // The draw is asked for by seed and answer count, so a block resumed after 7 answers asks for
    // the same one as an unbroken block.
    const int next = pickTrack(finished, m_history, place.block.mostInRow,
                               blockDraw(place.seed, BlockStream::Track, m_history.size()));
    if (next < 0)
        return -1;
    swapIn(next);
    w.journal().setBlockTrial(m_history.size() + 1);
    // The first trial's journal opens at "I am ready"; a track that joins
    // later opens its own before its first trial sounds.
    if (!m_history.isEmpty() && !w.journal().isOpen())
        w.journal().start(w.run(), device);
    return next;
}

QString InterleavedTracks::keepHeldJournals()
{
    QString answered;
    for (int k = 0; k < count(); ++k) {
        // This slot holds the window's earlier run, whose journal is not the block's to keep.
        if (k == m_current)
            continue;
        RunJournal &j = *m_tracks[k].run.journal;
        // First in track order, not in order of play.
        if (!m_tracks[k].run.data.records.isEmpty() && answered.isEmpty())
            answered = j.path();
        j.keep();
    }
    return answered;
}
