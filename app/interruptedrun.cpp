#include "interruptedrun.h"

#include "audiobytes.h"
#include "journal.h"
#include "mainwindow.h"
#include "runanalysis.h"
#include "runfiles.h"
#include "runjournal.h"
#include "staircase.h"

#include <QDebug>
#include <QMessageBox>
#include <QPushButton>

InterruptedRunChoice askInterruptedRun(QWidget *parent, const ParsedJournal &journal)
{
    for (;;) {
        QMessageBox box(QMessageBox::Warning, "Interrupted run",
                        (journal.completed
                             ? "A run was completed, but its results were not saved.\n"
                             : "A run was interrupted before its end.\n") +
                            journalSummary(journal) +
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
        resume->setEnabled(!journal.completed);
        box.setDefaultButton(journal.completed ? save : resume);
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

bool offerInterruptedRun(MainWindow &w, const QString &path)
{
    const ParsedJournal j = readJournal(path);
    if (!j.ok()) {
        qWarning().noquote() << "Journal" << path << "unreadable:" << j.problem;
        return false;
    }
    switch (askInterruptedRun(&w, j)) {
    case InterruptedRunChoice::Resume:
        return resumeRun(w, path, j);
    case InterruptedRunChoice::Save: {
        Data run;
        applyJournal(j, run);
        DescriptionRun info = describeRun(j.start, j.resumes, j.completed, sampleRateHz(run.fs));
        if (j.completed) {
            estimateRunResults(run);
            // A completed run is described as one saved at its end would be.
            RunAnalysis analysis;
            analysis.start(run, info.seed);
            info.analysis = analysis.object();
        }
        // Saved, or lost on the experimenter's word: either way it is no
        // longer an interrupted run.
        saveRunWithDialog(&w, run, info);
        removeJournal(path);
        return false;
    }
    case InterruptedRunChoice::Discard:
        qWarning().noquote() << "Interrupted run discarded:" << path;
        removeJournal(path);
        return false;
    case InterruptedRunChoice::Later:
        break;
    }
    qDebug().noquote() << "Interrupted run kept for later:" << path;
    return false;
}

void offerInterruptedRunsIn(MainWindow &w)
{
    for (const QString &path : w.runJournal->journals()) {
        if (RunJournal::recoverable(path) && offerInterruptedRun(w, path))
            return;
    }
}
