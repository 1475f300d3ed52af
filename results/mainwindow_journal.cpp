#include "mainwindow.h"

#include "audiobytes.h"
#include "journal.h"
#include "outputchoice.h"
#include "runfiles.h"
#include "runstatus.h"
#include "staircase.h"
#include "subjectwindow.h"
#include "toolkit.h"
#include "windowplacement.h"

#include <QAudioDeviceInfo>
#include <QComboBox>
#include <QDebug>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>

void MainWindow::startJournal()
{
    if (!journal)
        journal = std::make_shared<JournalWriter>();
    if (journal->isOpen())
        return; // a trial played again after a failed sound
    QString problem;
    if (!resumePath.isEmpty()) {
        // Continues after the last complete line; a line cut by the crash goes.
        problem = journal->open(resumePath, journalKeepBytes);
        if (problem.isEmpty())
            problem = journal->append(
                journalEventLine(JournalEvent::Resumed, QDateTime::currentDateTime()));
        resumePath.clear();
        journalKeepBytes = -1;
    } else {
        // A new run: a finished one left unsaved is given up only now.
        runStatus->dropUnsaved();
        runStarted = QDateTime::currentDateTime();
        runSeed = randomSeed();
        runResumes = 0;
        journalWarned = false;
        JournalStart start;
        start.seed = runSeed;
        start.started = runStarted;
        start.programVersion = FDMD_VERSION;
        start.device = outputDevice(data.outputDevice).deviceName();
        const QString path = newJournalPath(journalDir, data.subCode, runStarted);
        problem = journal->open(path);
        if (problem.isEmpty())
            problem = journal->append(journalHeaderLine(data, start));
        else
            journal->close();
    }
    if (!problem.isEmpty())
        warnJournal(problem);
}

void MainWindow::appendToJournal(const QByteArray &line)
{
    if (!journal || !journal->isOpen())
        return;
    const QString problem = journal->append(line);
    if (!problem.isEmpty())
        warnJournal(problem);
}

void MainWindow::journalTrial()
{
    appendToJournal(journalTrialLine(data));
}

void MainWindow::journalCompleted()
{
    appendToJournal(journalEventLine(JournalEvent::Completed, QDateTime::currentDateTime()));
}

void MainWindow::closeJournal(bool removeFile)
{
    if (!journal)
        return;
    if (removeFile && !journal->path().isEmpty()) {
        const QString problem = journal->remove();
        if (!problem.isEmpty())
            qWarning().noquote() << "Journal not removed:" << problem;
    } else {
        journal->close();
    }
    journal.reset();
}

void MainWindow::warnJournal(const QString &problem)
{
    qWarning().noquote() << "Journal:" << problem;
    if (journalWarned)
        return;
    journalWarned = true;
    const QString path = journal && !journal->path().isEmpty() ? journal->path() : journalDir;
    QMessageBox::warning(nullptr, "Warning",
                         "The journal of this run cannot be written:\n" + path + "\n\n" + problem +
                             "\n\nThe run goes on, but if it is interrupted its trials cannot be "
                             "recovered.",
                         QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::offerInterruptedRuns()
{
    for (const QString &path : listJournals(journalDir)) {
        const ParsedJournal j = readJournal(path);
        if (!j.ok()) {
            // Kept as it is: it may still be read by hand.
            qWarning().noquote() << "Journal" << path << "unreadable:" << j.problem;
            continue;
        }
        if (j.saved || j.records.isEmpty()) {
            // Nothing in it that is not in a results file already.
            qDebug().noquote() << "Journal" << path << "holds nothing to recover; removed";
            removeJournal(path);
            continue;
        }
        if (offerInterruptedRun(path))
            return;
    }
}

namespace {
// The parsed run ready to be saved: its data with the threshold of a
// completed run, and what its description says beyond them.
DescriptionRun describeJournal(const ParsedJournal &j, Data *run)
{
    applyJournal(j, *run);
    if (j.completed) {
        run->threshold =
            thresholdEstimate(run->reversalValues, run->nReversals, run->nReversalsToCalc);
        run->reactionTime = meanReactionTime(run->records);
    }
    DescriptionRun info;
    info.programVersion = j.start.programVersion;
    info.started = j.start.started;
    info.completed = j.completed;
    info.device = j.start.device;
    info.sampleRate = sampleRateHz(run->fs);
    info.seed = j.start.seed;
    info.resumed = j.resumes;
    return info;
}
} // namespace

bool MainWindow::offerInterruptedRun(const QString &path)
{
    for (;;) {
        const ParsedJournal j = readJournal(path);
        if (!j.ok()) {
            qWarning().noquote() << "Journal" << path << "unreadable:" << j.problem;
            return false;
        }
        QMessageBox box(QMessageBox::Warning, "Interrupted run",
                        (j.completed ? "A run was completed, but its results were not saved.\n"
                                     : "A run was interrupted before its end.\n") +
                            journalSummary(j) +
                            "\n\nResume the run, save the trials answered so far, or discard "
                            "them?",
                        QMessageBox::NoButton, this);
        QPushButton *resume = box.addButton("Resume", QMessageBox::AcceptRole);
        QPushButton *save = box.addButton("Save", QMessageBox::ActionRole);
        QPushButton *discard = box.addButton("Discard", QMessageBox::DestructiveRole);
        // Escape and closing the box keep the journal for the next start.
        QAbstractButton *later = box.addButton(QMessageBox::Cancel);
        later->hide();
        box.setEscapeButton(later);
        // A completed run has no trial left to play.
        resume->setEnabled(!j.completed);
        box.setDefaultButton(j.completed ? save : resume);
        box.exec();
        QAbstractButton *chosen = box.clickedButton();

        if (chosen == resume) {
            applyJournal(j, data);
            // The panel shows the run's settings without the reactions of a
            // changed choice (conflict boxes, reset start values).
            showChoices();
            fillPanel();
            if (!checkOutputDevice())
                return false; // kept for a later try
            runStarted = j.start.started;
            runSeed = j.start.seed;
            runResumes = j.resumes + 1;
            journalWarned = false;
            closeJournal(false);
            resumePath = path;
            journalKeepBytes = j.validLength;
            buildStandardNext = true;
            rebuildStimuli();
            if (!checkStimuliFit()) {
                resumePath.clear();
                return false; // kept for a later try
            }
            restoreTrend();
            openSubjectWindow();
            qDebug().noquote() << "Resumed" << path << "after" << j.records.size() << "trials";
            return true;
        }
        if (chosen == save) {
            Data run;
            const DescriptionRun info = describeJournal(j, &run);
            // Saved, or lost on the experimenter's word: either way it is
            // no longer an interrupted run.
            saveRunWithDialog(this, run, info);
            removeJournal(path);
            return false;
        }
        if (chosen == discard) {
            const auto answer = QMessageBox::question(
                this, "Interrupted run", "The trials of this run will be lost.",
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer == QMessageBox::Yes) {
                qWarning().noquote() << "Interrupted run discarded:" << path;
                removeJournal(path);
                return false;
            }
            continue; // back to the choice
        }
        qDebug().noquote() << "Interrupted run kept for later:" << path;
        return false;
    }
}
