#pragma once

#include "mainwindow.h"
#include "runjournal.h"
#include "subjectwindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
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

} // namespace RecoveryRun
