#pragma once

#include "panelmemory.h"

#include <QObject>

#include <functional>

class QLayout;
class QWidget;

// The panel's remembered controls as one state, by control name: what the
// program's main restores and keeps, what "Defaults" shows and what is
// checked when a remembered panel is put back.
class RememberedPanel : public QObject
{
    Q_OBJECT

public:
    // Controls are found in `panel` (and its nested layouts) and inside
    // `pages`, without `derived`; see panelControls.
    RememberedPanel(QLayout *panel, const QList<QWidget *> &pages, const QList<QWidget *> &derived,
                    QObject *parent = nullptr);

    // The combo boxes whose reactions run when a state is shown, because
    // other controls follow them (the level unit's offer follows the output
    // and the ear). Every other combo box is shown quietly: the reactions
    // meant for the experimenter's own change (conflict boxes, the reset of
    // the deviant's start values, the level's conversion) do not run.
    void showWithReactions(const QList<QWidget *> &comboBoxes);
    // After a state was shown: what the blocked reactions would have kept
    // in step.
    std::function<void()> afterShow;
    // The first panel check that fails, or an empty string.
    std::function<QString()> problem;
    // After the panel was changed as a whole.
    std::function<void()> changed;

    QList<QWidget *> controls() const;
    PanelState state() const;
    // Shows `state` (by control name); the names whose value cannot be shown
    // are returned, their controls unchanged.
    QStringList show(const PanelState &state);
    // The panel as it is now becomes the defaults.
    void keepDefaults();
    PanelState defaults() const { return m_defaults; }
    // Shows a remembered panel; a value that is no item of its combo box or
    // fails the panel's checks is replaced by its default and logged, without
    // a box. Returns the names of the controls so replaced.
    QStringList restore(const PanelState &remembered);
    // "Defaults": the panel as set-up shows it, results folder included.
    void reset();

private:
    QLayout *m_panel;
    QList<QWidget *> m_pages;
    QList<QWidget *> m_derived;
    QList<QWidget *> m_withReactions;
    PanelState m_defaults;
};
