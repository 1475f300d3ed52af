/*
 * Offers the interval layouts in a combo box and translates between its index and an
 * IntervalLayout, which relies on intervalLayoutNames and intervalLayouts having the same order.
 */
#include "taskoptions.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

TaskOptions::TaskOptions(QWidget *parent)
    : QGroupBox("Task", parent)
    , comboBoxIntervals(new QComboBox)
{
    comboBoxIntervals->setObjectName("comboBoxIntervals");
    comboBoxIntervals->addItems(intervalLayoutNames());
    comboBoxIntervals->setToolTip(
        "Intervals per trial and where the deviant may be; the listener answers only those "
        "intervals. The chance of a correct guess is one in the number of them.");
    auto *g = new QGridLayout(this);
    g->addWidget(new QLabel("Intervals"), 0, 0);
    g->addWidget(comboBoxIntervals, 0, 1);
    g->setColumnStretch(2, 1);
    showLayout(IntervalLayout());
}

// With nothing selected the index is -1, and value() then returns a default-constructed layout.
IntervalLayout TaskOptions::layout() const
{
    return intervalLayouts().value(comboBoxIntervals->currentIndex(), IntervalLayout());
}

void TaskOptions::showLayout(const IntervalLayout &layout)
{
    // A layout that is not found has a negative index, which is raised to 0, the first entry.
    comboBoxIntervals->setCurrentIndex(std::max(intervalLayoutIndex(layout), 0));
}
