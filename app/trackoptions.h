#pragma once

#include "intervallayout.h"
#include "tracksettings.h"

#include <QGroupBox>

class QLineEdit;

// The "Track" group of the "Options" tab: the rule's target, its two steps
// down (before and from the second reversal) and an optional trial limit.
// Empty fields are not allowed; the defaults are the one-down, two-up track.
class TrackOptions : public QGroupBox
{
    Q_OBJECT

public:
    explicit TrackOptions(QWidget *parent = nullptr);

    // Empty when the fields hold a rule within its ranges; else the first
    // field's problem, as a sentence for the "Warning" box. The target's
    // lower limit depends on the trial's `layout`.
    QString problem(const IntervalLayout &layout = IntervalLayout()) const;
    // The fields' rule; meaningful only when problem() is empty.
    TrackRule rule() const;
    void showRule(const TrackRule &rule);

    QLineEdit *lineEditTarget = nullptr;
    QLineEdit *lineEditStep = nullptr;
    QLineEdit *lineEditStepFine = nullptr;
    QLineEdit *lineEditTrialLimit = nullptr;
};
