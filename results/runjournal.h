#pragma once

#include "data.h"
#include "description.h"
#include "journal.h"
#include "journalfiles.h"
#include "journalwriter.h"

#include <QDateTime>
#include <QString>

#include <memory>

// What a run's description says beyond its data, from what its journal's
// first line holds and how often it was resumed.
DescriptionRun describeRun(const JournalStart &start, int resumes, bool completed, int sampleRate);

// The journal of the run under way: where journals go, the open file, the
// run's start, seed and resumes, and the journal a resumed run continues. A
// journal that cannot be written is logged every time and told once per run
// in a "Warning" box (through showWarning); the run goes on without it.
class RunJournal
{
public:
    RunJournal();
    ~RunJournal();
    RunJournal(const RunJournal &) = delete;
    RunJournal &operator=(const RunJournal &) = delete;

    // The program's journal folder unless set otherwise (tests use their own).
    QString folder() const { return m_folder; }
    void setFolder(const QString &folder) { m_folder = folder; }
    // The journals found in the folder, oldest first.
    QStringList journals() const { return listJournals(m_folder); }
    // A journal found at start-up that is worth offering: an unreadable one is
    // kept as it is (it may still be read by hand) and one that holds nothing
    // that is not in a results file already is removed; both give false.
    static bool recoverable(const QString &path);

    // At "I am ready": opens the journal of a new run (its first line from
    // data, played on `device`), or reopens the resumed run's own after its
    // last complete line. Nothing when it is open already (a trial played
    // again). True when a new run began.
    bool start(const Data &data, const QString &device);
    // Appends the trial just scored, with the track after it (and `extra`,
    // see journalTrialLine).
    void appendTrial(const Data &data, const QJsonObject &extra = {});
    // Marks the run completed, before its results are saved.
    void markCompleted();
    // Records that the results were written to `file` (a block's run, whose
    // journal holds the block until its next run starts).
    void markSaved(const QString &file);
    // Closes the journal; the file stays, for "Interrupted run" or "Save run…".
    void keep();
    // Closes the journal and removes its file (results saved, discarded, or
    // nothing to keep).
    void remove();
    bool isOpen() const;
    // The open journal's file, or empty.
    QString path() const;

    // The next start continues the interrupted run in `path`, as `parsed`
    // read it; the run's start, seed and resumes are the interrupted run's.
    void prepareResume(const QString &path, const ParsedJournal &parsed);
    // The next new run's header holds `block` (its block and place); empty
    // for a run of its own.
    void setBlock(const QJsonObject &block) { m_block = block; }
    // The trials appended from now on carry this block-wide number (an
    // interleaved track's); 0 for none.
    void setBlockTrial(int number) { m_blockTrial = number; }
    // The prepared resume is not made after all.
    void cancelResume() { m_resumePath.clear(); }

    // The description's run fields for the run in the window: its start and
    // seed (now and the current seed before any run), `device` (the one the
    // trials played on) and the sample rate played at.
    DescriptionRun describe(bool completed, const QString &device, int sampleRate) const;
    // The run's seed as describe() gives it (the current seed before any run).
    quint32 seed() const;

private:
    void append(const QByteArray &line);
    void warn(const QString &problem);

    QString m_folder;
    std::unique_ptr<JournalWriter> m_writer; // open while the run's journal is kept
    qint64 m_keepBytes = -1;                 // a resumed journal's valid length
    QString m_resumePath;                    // journal that the next start continues
    QDateTime m_started;                     // "I am ready" of the run's first part
    quint32 m_seed = 0;                      // random seed at the run's start
    int m_resumes = 0;                       // times this run was resumed
    bool m_warned = false;                   // a failing journal is told once per run
    QJsonObject m_block;                     // the block of the next new run, if any
    int m_blockTrial = 0;                    // the next trial's number in its block
};
