#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

class QLayout;
class QSettings;
class QWidget;

// The panel's controls by their objectName: a QLineEdit's text, a QComboBox's
// current text and a QCheckBox's state (bool). Controls are found by name, so
// a row added to the panel is remembered without further code.
using PanelState = QMap<QString, QVariant>;

// The named QLineEdit, QComboBox and QCheckBox widgets laid out in `panel`
// (and its nested layouts) and inside `pages` (the Options tab, the chart
// area's own choices), in layout order, without
// those in `derived` (fields the program writes, such as the file name). A
// control counts only when its objectName starts with its kind ("lineEdit",
// "comboBox", "checkBox"), as the members are named; Qt's own inner widgets
// do not.
QList<QWidget *> panelControls(QLayout *panel, const QList<QWidget *> &pages,
                               const QList<QWidget *> &derived = {});

// What the controls show now.
PanelState readPanel(const QList<QWidget *> &controls);

// Shows `value` in `control`; false (control unchanged) when the value is of
// the wrong type or names no item of a combo box.
bool writeControl(QWidget *control, const QVariant &value);

// The remembered panel, kept in the program's QSettings (group "panel", one
// key per control, named as the control). The program restores it after its
// window is built and saves it when it quits.
class PanelMemory
{
public:
    // The program's own settings (the user's fdmd/fdmd.conf under
    // XDG_CONFIG_HOME) unless `settings` is given; `settings` is not owned.
    explicit PanelMemory(QSettings *settings = nullptr);
    ~PanelMemory();

    PanelState load() const;
    // Replaces what was remembered by `state`, and writes it to disk now.
    void save(const PanelState &state);

private:
    QSettings *m_settings;
    bool m_own;
};
