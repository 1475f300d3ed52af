#pragma once

#include "intervallayout.h"
#include "tracksettings.h"

#include <QGroupBox>

class QComboBox;
class QLabel;
class QLineEdit;

// The "Track" group of the "Options" tab: the method, the rule's target, its
// two steps down (before and from the second reversal), an optional trial
// limit, and the other methods' own fields (enabled for their method).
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
    // The fields' rule; meaningful only when problem() is empty. The fields
    // of methods not chosen that do not read keep the rule last shown.
    TrackRule rule() const;
    void showRule(const TrackRule &rule);
    // Enables the fields of the method the list shows (also after the list
    // was set without its signals).
    void showMethodFields();

    QComboBox *comboBoxMethod = nullptr;
    QLineEdit *lineEditTarget = nullptr;
    QLineEdit *lineEditStep = nullptr;
    QLineEdit *lineEditStepFine = nullptr;
    QLineEdit *lineEditTrialLimit = nullptr;
    QLineEdit *lineEditCorrectInRow = nullptr;
    QLineEdit *lineEditConstantValues = nullptr;
    QLineEdit *lineEditPresentations = nullptr;

private:
    // The experimenter chose another method in the list.
    void methodChosen();

    TrackMethod chosen() const;
    TrackRule m_shown;
    QLabel *m_labelSteps = nullptr, *m_labelTrialLimit = nullptr, *m_labelCorrectInRow = nullptr,
           *m_labelValues = nullptr, *m_labelPresentations = nullptr;
};

// "2, 4, 8" as numbers; false when an item is not a number (or none is given).
bool readValueList(const QString &text, QVector<double> &values);
// The list as the field shows it: "2, 4, 8, 16, 32".
QString valueListText(const QVector<double> &values);
