/*
 * Shows a run's progress and analysis as text and holds on to one finished run that was not saved.
 * keepUnsaved copies the run, its description and its journal's path and reveals the label and
 * button; from there either saveUnsaved or dropUnsaved ends the offer, both through forget. The
 * unsaved flag, the copies and the visibility of the two widgets change together, so hasUnsaved
 * agrees with what is offered.
 */
#include "runstatus.h"

#include "journal.h"
#include "journalfiles.h"
#include "runfiles.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

RunStatus::RunStatus(QWidget *parent)
    : QWidget(parent)
    , labelProgress(new QLabel)
    , labelAnalysis(new QLabel)
    , labelUnsaved(new QLabel("This run was not saved."))
    , pushButtonSaveRun(new QPushButton("Save run…"))
{
    labelProgress->setObjectName("labelRunProgress");
    labelAnalysis->setObjectName("labelRunAnalysis");
    labelAnalysis->setTextInteractionFlags(Qt::TextSelectableByMouse);
    labelAnalysis->setVisible(false);
    labelUnsaved->setObjectName("labelUnsaved");
    pushButtonSaveRun->setObjectName("pushButtonSaveRun");
    labelProgress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The main window is locked during a run, and this line must stay
    // readable then.
    QPalette readable = labelProgress->palette();
    // Qt draws a disabled label in the Disabled colour group, so that group is given the active
    // text colour.
    readable.setColor(QPalette::Disabled, QPalette::WindowText,
                      readable.color(QPalette::Active, QPalette::WindowText));
    labelProgress->setPalette(readable);
    labelAnalysis->setPalette(readable);
    auto *unsavedRow = new QHBoxLayout;
    unsavedRow->setContentsMargins(0, 0, 0, 0);
    unsavedRow->addWidget(labelUnsaved);
    unsavedRow->addWidget(pushButtonSaveRun);
    unsavedRow->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(labelProgress);
    layout->addWidget(labelAnalysis);
    // Adding the row to the widget's own layout also gives the label and button in it their
    // parent, which then owns them.
    layout->addLayout(unsavedRow);
    labelUnsaved->setVisible(false);
    pushButtonSaveRun->setVisible(false);
    connect(pushButtonSaveRun, &QPushButton::clicked, this, &RunStatus::saveUnsaved);
}

void RunStatus::showProgress(const QString &text)
{
    labelProgress->setText(text);
}

void RunStatus::showAnalysis(const QString &text)
{
    labelAnalysis->setText(text);
    // Hiding the empty label also removes its line and spacing from the layout.
    labelAnalysis->setVisible(!text.isEmpty());
}

QString RunStatus::progress() const
{
    return labelProgress->text();
}

// The assignments overwrite a run kept earlier and its path without touching that run's journal
// file, so dropUnsaved or saveUnsaved comes first. An empty path means that the run exists in
// memory only.
void RunStatus::keepUnsaved(const Data &finished, const DescriptionRun &description,
                            const QString &journal)
{
    run = finished;
    info = description;
    journalPath = journal;
    unsaved = true;
    labelUnsaved->setVisible(true);
    pushButtonSaveRun->setVisible(true);
    qWarning().noquote() << "Run not saved:" << run.records.size()
                         << "trials kept until it is saved or the next run starts, in"
                         << (journalPath.isEmpty() ? QString("memory only") : journalPath);
}

// Does nothing without a kept run, so it can be called at every start. A journal that cannot be
// removed is only logged; the run is forgotten all the same.
void RunStatus::dropUnsaved()
{
    if (!unsaved)
        return;
    qWarning().noquote() << "Unsaved run dropped as the next run starts:" << run.records.size()
                         << "trials";
    if (!journalPath.isEmpty()) {
        const QString problem = removeJournal(journalPath);
        if (!problem.isEmpty())
            qWarning().noquote() << "Journal not removed:" << problem;
    }
    // Comes last because it clears the path and the records used above.
    forget();
}

// Also the button's slot, where the returned value goes unused. False covers both no kept run and
// a dialog that did not save.
bool RunStatus::saveUnsaved()
{
    if (!unsaved)
        return false;
    // Discarded in the dialog on the experimenter's word, or saved: either
    // way nothing is left to offer.
    const bool saved = saveRunWithDialog(window(), run, info);
    if (!journalPath.isEmpty())
        removeJournal(journalPath);
    forget();
    return saved;
}

// Clears only what is held in memory; the journal file is the callers' business, and they need
// journalPath before this runs.
void RunStatus::forget()
{
    unsaved = false;
    run = Data();
    info = DescriptionRun();
    journalPath.clear();
    labelUnsaved->setVisible(false);
    pushButtonSaveRun->setVisible(false);
}
