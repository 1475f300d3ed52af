#pragma once

#include "intervallayout.h"

#include <QGroupBox>

class QComboBox;

// The "Task" group of the "Options" tab: the trial's forced-choice layout,
// how many intervals it plays and where the deviant may be. The first of
// intervalLayouts() (four intervals, the deviant in 2 or 3) is the default.
class TaskOptions : public QGroupBox
{
    Q_OBJECT

public:
    explicit TaskOptions(QWidget *parent = nullptr);

    // The chosen layout.
    IntervalLayout layout() const;
    // Shows `layout`; one that is not offered shows the default.
    void showLayout(const IntervalLayout &layout);

    QComboBox *comboBoxIntervals = nullptr;
};
