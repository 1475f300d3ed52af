#pragma once

#include "trackoptions.h"
#include <QComboBox>
#include <QLineEdit>

#include "filedialoganswer.h"
#include "interruptedrun.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "runjournal.h"
#include "subjectwindow.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// The run that the recovery tests interrupt and resume: short sounds and
// pauses, six reversals, and a listener who hears the deviant when its depth
// is above 30 % (so the answers follow from the track alone, not from where
// the deviant happened to be).
namespace RecoveryRun {

constexpr int kReversals = 6;
constexpr double kHeardAbove = 0.3;

inline void setUp(MainWindow &w)
{
    w.lineEditDurStd->setText("50");
    w.lineEditDurDev->setText("50");
    w.lineEditSilentInterval->setText("80");
    w.lineEditNReversals->setText(QString::number(kReversals));
    w.lineEditNReversalsToCalc->setText("4");
    w.lineEditSubCode->setText("KILL01");
    w.checkBoxSaveData->setChecked(true);
}

// The other methods, short: the transformed rule with 2 in a row, constant
// stimuli 20, 40 and 60 % three times each, psi for 10 trials. "weighted"
// (or nothing) leaves the default track.
inline void setMethod(MainWindow &w, const QString &method)
{
    TrackOptions &t = *w.trackOptions;
    if (method == "transformed") {
        t.comboBoxMethod->setCurrentIndex(int(TrackMethod::TransformedUpDown));
        t.lineEditCorrectInRow->setText("2");
    } else if (method == "constant") {
        t.comboBoxMethod->setCurrentIndex(int(TrackMethod::ConstantStimuli));
        t.lineEditConstantValues->setText("20, 40, 60");
        t.lineEditPresentations->setText("3");
    } else if (method == "psi") {
        t.comboBoxMethod->setCurrentIndex(int(TrackMethod::Psi));
        t.lineEditTrialLimit->setText("10");
    }
}

inline bool heard(double depth)
{
    return depth > kHeardAbove;
}

// Answers each trial as the listener would, through the listener window, as
// long as *answering (when given) is true.
inline void listen(MainWindow &w, const bool *answering = nullptr)
{
    QObject::connect(&w, &MainWindow::soundPlaying, &w, [&w, answering](int index) {
        if (index != -1 || (answering && !*answering))
            return;
        const int deviant = w.data.stimPosition;
        const int choice = heard(w.data.md[1]) ? deviant : 5 - deviant;
        SubjectWindow *s = w.subjectWindow;
        QTimer::singleShot(0, s, [s, choice] {
            (choice == 2 ? s->pushButtonChoice2 : s->pushButtonChoice3)->click();
        });
    });
}

// A new window on the journal folder `runs` whose "Interrupted run" box is
// answered with "Resume" by `boxes`; the test checks what was offered.
inline void resumeFrom(MainWindow &w, const QString &runs, ModalAnswer &boxes)
{
    w.runJournal->setFolder(runs);
    w.show();
    boxes.setAnswerTexts({"Resume"});
    offerInterruptedRunsIn(w);
}

// Plays the rest of the run in w's listener window, then "Done" and "Yes"
// (answered by `boxes`) and the save dialog, answered with `path`. Returns
// what the listener window showed at the end; empty when the run did not
// end or its file was not written.
inline QString finishAndSave(MainWindow &w, ModalAnswer &boxes, const QString &path)
{
    FileDialogAnswer dialogs({path});
    QSignalSpy done(&w, &MainWindow::doneDataCollection);
    listen(w);
    w.subjectWindow->pushButtonIAmReady->click();
    if (!QTest::qWaitFor([&] { return done.count() == 1; }, 60000))
        return QString();
    // The listener window shows the result until "Done"; the save dialog
    // follows once it is closed.
    const QString shown = w.subjectWindow->labelThreshold->text();
    boxes.setAnswer(QMessageBox::Yes);
    w.subjectWindow->pushButtonDone->click();
    return QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 5000) ? shown : QString();
}

} // namespace RecoveryRun
