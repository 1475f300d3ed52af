#pragma once

#include "data.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The journal of a run: a text file of JSON Lines (one compact JSON object
// per line, each with a "type" key) that holds everything needed to rebuild
// the run, so that no answered trial is lost when the program dies. Lines, in
// order:
//   {"type":"run", ...}        once, first: the settings object (as settings
//                              files and descriptions hold it, with the run's
//                              folder, file name and calibration), the
//                              deviant's exact start, seed, start, program
//   {"type":"trial", ...}      one per scored trial: the record and the track
//                              state after it
//   {"type":"resumed"|"completed"|"saved", "time":...}   events
// Trial lines are in the units of Data (fractions, ms), doubles written in
// their shortest exact form; the settings read back to the values the panel
// gave. So a parsed journal reproduces the run bit for bit. Journals of
// format 1 (0.6.2 and before) are read too.

// What a journal needs that Data does not hold.
struct JournalStart
{
    quint32 seed = 0;       // of the shared random source
    QDateTime started;      // the moment of "I am ready"
    QString programVersion; // e.g. "0.6.2"
    QString device;         // name of the audio output device
    // A block's run: the block whole, its plan and the run's place in it
    // (see blockjournal.h); empty for a run of its own.
    QJsonObject block;
};

// The track after a trial: the deviant's next values and the reversal state.
// reversalValues holds the reversalCount values collected so far (fractions).
struct JournalTrack
{
    double md1 = 0.0;
    double fd1 = 0.0;
    double cf1 = 0.0;
    int stepDirection = -1;
    int reversalCount = 0;
    QVector<double> reversalValues;
};

enum class JournalEvent { Resumed, Completed, Saved };

// ISO 8601 time to the second with the UTC offset always spelled out,
// "2026-12-18T20:07:19+01:00" ("+00:00" for UTC). Empty for an invalid time.
QString isoTimeWithOffset(const QDateTime &time);

// The first line, without its line end: every setting of data as read from
// the panel (with the deviant's start values md[1], fd[1], cf[1]) and start.
// Also what the journal's own folder needs: journalfiles.h, journalwriter.h.
QByteArray journalHeaderLine(const Data &data, const JournalStart &start);

// The line of the trial just scored, without its line end: data.records.last()
// with its number (records.size()) and the track after it. Call it after
// advanceTrack and, when the run goes on, after moveDeviant, so that the
// values written are those of the next trial. Empty when there is no record.
// An interleaved track's trial also carries its block-wide number blockTrial.
// The members of `extra` (such as the trial's `playback`) are added as they are.
QByteArray journalTrialLine(const Data &data, int blockTrial = 0, const QJsonObject &extra = {});

// An event line, without its line end; file names the results file of a
// Saved event and is left out when empty.
QByteArray journalEventLine(JournalEvent event, const QDateTime &time,
                            const QString &file = QString());

// A journal read back.
struct ParsedJournal
{
    QString problem; // empty when the header was read; else why not
    Data settings;   // defaults overwritten by the header's settings
    JournalStart start;
    QVector<Record> records;
    // Each record's block-wide trial number (an interleaved track's), else 0.
    QVector<int> blockTrials;
    JournalTrack track; // after the last complete trial (the start values
                        // and an empty track when there is none)
    int resumes = 0;
    // True after a "completed" event, and also when the track had reached
    // nReversals (the program died between the last trial and the event).
    bool completed = false;
    bool saved = false;
    QString savedFile;
    // Bytes from the start up to the end of the last line that was read; what
    // follows (a cut line, a malformed line and everything after it) is
    // dropped when the journal is reopened for a resumed run.
    qint64 validLength = 0;
    int droppedLines = 0;

    bool ok() const { return problem.isEmpty(); }
};

// Reads a journal's bytes. Reading stops at the first line that is cut (no
// line end), not JSON, or out of order (trial numbers must count up from 1,
// the reversal count by at most one per trial); every complete trial before
// it is kept. A missing or unreadable header gives a problem and nothing else.
ParsedJournal parseJournal(const QByteArray &bytes);
// The same for a file; an unreadable file gives a problem.
ParsedJournal readJournal(const QString &path);

// Puts a parsed run into data: every setting (nSamples follows), the deviant's current values, the
// records, nTrials = the number of records, stepDirection, reversalCount and reversalValues (sized
// to nReversals, zero beyond the values collected). threshold, reactionTime and stimPosition are
// cleared. Does nothing when the journal has a problem.
void applyJournal(const ParsedJournal &journal, Data &data);

// One line for the "Interrupted run" box: subject code, start time, trials
// answered and reversals, e.g. "SUB001, started 2026-12-18 20:07:19: 23 trials
// answered, 5 of 14 reversals."
QString journalSummary(const ParsedJournal &journal);
