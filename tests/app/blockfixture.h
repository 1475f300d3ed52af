#pragma once

#include "block.h"
#include "mainwindow.h"
#include "runjournal.h"
#include "subjectwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

// The blocks the block tests play, and their simulated listener.
namespace BlockFixture {

constexpr double kHeardAbove = 0.3;

// Short sounds and four reversals; results in `results`, journals in `runs`.
inline void setUp(MainWindow &w, const QString &runs, const QString &results)
{
    w.runJournal->setFolder(runs);
    w.lineEditDurStd->setText("50");
    w.lineEditDurDev->setText("50");
    w.lineEditSilentInterval->setText("50");
    w.lineEditNReversals->setText("4");
    w.lineEditNReversalsToCalc->setText("2");
    w.lineEditSubCode->setText("BLK01");
    w.lineEditFilePath->setText(results);
    w.checkBoxSaveData->setChecked(true);
    w.pushButtonView->click();
}

// Two conditions of the panel's settings: "A" starts at 50 % depth, "B" at
// 40 %, each run `repetitions` times.
inline Block twoConditions(const Data &panel, BlockOrder order, int repetitions)
{
    Block b;
    b.name = "test block";
    b.order = order;
    b.mostInRow = 2;
    for (const auto &[name, start] : {std::pair<QString, double>{"A", 0.5}, {"B", 0.4}}) {
        BlockCondition c;
        c.name = name;
        c.repetitions = repetitions;
        c.settings = panel;
        c.settings.md[1] = start;
        c.settings.resetMdFd = false;
        b.conditions.append(c);
    }
    return b;
}

// Answers every trial in w's listener window (the deviant heard above
// kHeardAbove) while `answering` says so, and takes every break, noting its
// text in `breaks`. Lives as long as the window.
class Listener : public QObject
{
public:
    explicit Listener(MainWindow &w, std::function<bool(int answered)> answering = {})
        : QObject(&w)
        , m_answering(std::move(answering))
    {
        connect(&w, &MainWindow::soundPlaying, this, [this, &w](int i) {
            if (i != -1 || (m_answering && !m_answering(answered)))
                return;
            ++answered;
            const int choice =
                w.data.md[1] > kHeardAbove ? w.data.stimPosition : 5 - w.data.stimPosition;
            SubjectWindow *s = w.subjectWindow;
            QTimer::singleShot(0, s, [s, choice] {
                (choice == 2 ? s->pushButtonChoice2 : s->pushButtonChoice3)->click();
            });
        });
        auto *poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, &w] {
            SubjectWindow *s = w.subjectWindow;
            if (s && s->isVisible() && s->isEnabled() && s->pushButtonIAmReady->isVisible() &&
                s->pushButtonIAmReady->isEnabled()) {
                breaks << s->labelThreshold->text();
                s->pushButtonIAmReady->click();
            }
        });
        poll->start(20);
    }

    int answered = 0;
    QStringList breaks;

private:
    std::function<bool(int)> m_answering;
};

} // namespace BlockFixture
