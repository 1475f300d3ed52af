#include "interruptedrun.h"

#include "journal.h"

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
