#include "interruptedrun.h"

#include "audiobytes.h"
#include "blockjournal.h"
#include "blockrun.h"
#include "blocksession.h"
#include "journal.h"
#include "journalfiles.h"
#include "mainwindow.h"
#include "methodestimate.h"
#include "runanalysis.h"
#include "runfiles.h"
#include "runjournal.h"
#include "staircase.h"
#include "trackjournals.h"

#include <QDebug>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>

#include <algorithm>

InterruptedRunChoice askInterruptedRun(QWidget *parent, const ParsedJournal &journal,
                                       const QStringList &tracks, bool completed)
{
    for (;;) {
        // A block's run saved before the block stopped: the block goes on.
        const bool betweenRuns = journal.saved && tracks.isEmpty();
        QString what = betweenRuns ? "A block was stopped between two runs.\n"
                       : journal.completed
                           ? "A run was completed, but its results were not saved.\n"
                           : "A run was interrupted before its end.\n";
        if (!tracks.isEmpty())
            what = (completed ? "An interleaved block was completed, but its results were not "
                                "saved.\n"
                              : "An interleaved block was interrupted before its end.\n") +
                   QString("Block \"%1\": %2 tracks.\n")
                       .arg(journal.start.block.value("name").toString())
                       .arg(journal.start.block.value("of").toInt());
        else if (!journal.start.block.isEmpty())
            what += blockPlaceText(journal.start.block) + "\n";
        QMessageBox box(QMessageBox::Warning, "Interrupted run",
                        what + (tracks.isEmpty() ? journalSummary(journal) : tracks.join("\n")) +
                            "\n\nResume the run, save the trials answered so far, or discard "
                            "them?",
                        QMessageBox::NoButton, parent);
        QPushButton *resume = box.addButton("Resume", QMessageBox::AcceptRole);
        QPushButton *save = box.addButton("Save", QMessageBox::ActionRole);
        QPushButton *discard = box.addButton("Discard", QMessageBox::DestructiveRole);
        // Escape and closing the box keep the journal for the next start.
        QAbstractButton *later = box.addButton(QMessageBox::Cancel);
        later->hide();
        box.setEscapeButton(later);
        // A completed run has no trial left to play.
        resume->setEnabled(!completed || betweenRuns);
        // Its run is in its results file already.
        save->setEnabled(!betweenRuns);
        box.setDefaultButton(completed && !betweenRuns ? save : resume);
        box.exec();
        QAbstractButton *chosen = box.clickedButton();
        if (chosen == resume)
            return InterruptedRunChoice::Resume;
        if (chosen == save)
            return InterruptedRunChoice::Save;
        if (chosen != discard)
            return InterruptedRunChoice::Later;
        const auto answer =
            QMessageBox::question(parent, "Interrupted run", "The trials of this run will be lost.",
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes)
            return InterruptedRunChoice::Discard;
        // back to the choice
    }
}

namespace {
// Continues the interrupted run in `path` in the window; false (kept for a
// later try) when it cannot be played now.
bool resumeRun(MainWindow &w, const QString &path, const ParsedJournal &journal)
{
    applyJournal(journal, w.data);
    // The panel shows the run's settings without the reactions of a changed
    // choice (conflict boxes, reset start values).
    w.showChoices();
    w.fillPanel();
    if (!w.checkOutputDevice())
        return false;
    w.runJournal->prepareResume(path, journal);
    // A block's run goes on as part of its block, its trials drawn as before.
    w.blockSession->resume(journal);
    w.buildStandardNext = true;
    w.rebuildStimuli();
    if (!w.checkStimuliFit()) {
        w.runJournal->cancelResume();
        return false;
    }
    w.restoreTrend();
    w.openSubjectWindow();
    qDebug().noquote() << "Resumed" << path << "after" << journal.records.size() << "trials";
    return true;
}
} // namespace

namespace {
// Saves a journal's trials as a run of its own, through the save dialog.
void saveJournalRun(MainWindow &w, const ParsedJournal &j)
{
    Data run;
    applyJournal(j, run);
    DescriptionRun info = describeRun(j.start, j.resumes, j.completed, sampleRateHz(run.fs));
    // A block's run keeps its place in the block: its name and its block
    // object, as the block would have saved it.
    BlockPlace place;
    if (!j.start.block.isEmpty() && readJournalBlock(j.start.block, place).isEmpty()) {
        const QString condition =
            place.block.conditions.value(place.plan.value(place.index - 1).condition).name;
        run.fileName = blockRunFileName(run, condition, place.index);
        info.block = blockObject(place.block, place.plan, place.id, place.index);
        if (std::any_of(j.blockTrials.begin(), j.blockTrials.end(), [](int n) { return n > 0; }))
            info.interleaving = interleavingObject(j.blockTrials);
    }
    if (j.completed) {
        estimateMethodResults(run);
        // A completed run is described as one saved at its end would be.
        RunAnalysis analysis;
        analysis.start(run, info.seed);
        info.analysis = analysis.object();
    }
    saveRunWithDialog(&w, run, info);
}

// One box for the journals of `group` (one run, or an interleaved block's
// tracks) and what its choice does. True when it was resumed.
bool offerGroup(MainWindow &w, const TrackJournals &group)
{
    const QString &path = group.first().first;
    const ParsedJournal &j = group.first().second;
    QStringList tracks;
    bool allCompleted = true;
    if (group.size() > 1 || j.start.block.value("order").toString() == "interleaved") {
        for (const auto &[trackPath, track] : group) {
            tracks << track.start.block.value("condition").toString() + ": " +
                          journalSummary(track);
            allCompleted = allCompleted && track.completed;
        }
    }
    switch (askInterruptedRun(&w, j, tracks, tracks.isEmpty() ? j.completed : allCompleted)) {
    case InterruptedRunChoice::Resume:
        if (!tracks.isEmpty())
            return w.blockSession->resumeTracks(group);
        if (j.saved)
            return w.blockSession->resumeAfter(path, j);
        return resumeRun(w, path, j);
    case InterruptedRunChoice::Save:
        // Saved, or lost on the experimenter's word: either way they are no
        // longer an interrupted run.
        for (const auto &[trackPath, track] : group) {
            saveJournalRun(w, track);
            removeJournal(trackPath);
        }
        return false;
    case InterruptedRunChoice::Discard:
        for (const auto &[trackPath, track] : group) {
            qWarning().noquote() << "Interrupted run discarded:" << trackPath;
            removeJournal(trackPath);
        }
        return false;
    case InterruptedRunChoice::Later:
        break;
    }
    qDebug().noquote() << "Interrupted run kept for later:" << path;
    return false;
}
} // namespace

bool offerInterruptedRun(MainWindow &w, const QString &path)
{
    const ParsedJournal j = readJournal(path);
    if (!j.ok()) {
        qWarning().noquote() << "Journal" << path << "unreadable:" << j.problem;
        return false;
    }
    return offerGroup(w, blockJournals(QFileInfo(path).path(), path, j));
}

void offerInterruptedRunsIn(MainWindow &w)
{
    QSet<QString> offered;
    for (const QString &path : w.runJournal->journals()) {
        if (offered.contains(path) || !RunJournal::recoverable(path))
            continue;
        const ParsedJournal j = readJournal(path);
        const TrackJournals group = blockJournals(QFileInfo(path).path(), path, j);
        for (const auto &member : group)
            offered.insert(member.first);
        if (offerGroup(w, group))
            return;
    }
}
