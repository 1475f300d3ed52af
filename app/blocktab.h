#pragma once

#include "block.h"
#include "blockrun.h"
#include "data.h"

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The "Block" tab: the conditions of a session's block, its order, block
// files, and the block's progress while it runs. It edits a Block and asks
// the main window, through the functions below, for what only the panel
// knows; running the block is the main window's (runRequested).
class BlockTab : public QWidget
{
    Q_OBJECT

public:
    explicit BlockTab(QWidget *parent = nullptr);

    // The panel read as "View" reads it, or nothing when it was refused
    // (after its box): what "Add panel" adds.
    std::function<std::optional<Data>()> readPanel;
    // What a settings file is read over: what it does not hold stays so.
    std::function<Data()> shownSettings;
    // Where the file dialogs start.
    std::function<QString()> folder;

    const Block &block() const { return m_block; }
    // Shows `block` whole (a loaded block, or the tests' own).
    void setBlock(const Block &block);

    // "Add settings…" for one file: a settings file or a run's description,
    // checked as "Load settings…" checks it; false after one "Warning" box.
    bool addSettingsFile(const QString &path);
    // "Load block…" for one file; false after one "Warning" box naming the
    // condition and the key, the block unchanged.
    bool loadBlockFile(const QString &path);
    // "Save block…" for one file; false after a "Warning" box.
    bool saveBlockFile(const QString &path);

    // While the block runs: one row per planned run (its condition names in
    // order), each "waiting"; editing is locked until showIdle.
    void showPlan(const QStringList &sequence);
    // Run `index` (from 0) of the plan is now `status`; a finished run's
    // threshold as the listener reads it, empty otherwise.
    void setRunStatus(int index, BlockRunStatus status, const QString &threshold = QString());
    // The block is over (or was stopped): editing is possible again; the
    // plan's rows stay until the next run.
    void showIdle();

    // Conditions: "Condition", "Repetitions", "Settings".
    QTableWidget *tableConditions = nullptr;
    QPushButton *pushButtonAddPanel = nullptr;
    QPushButton *pushButtonAddSettings = nullptr;
    QPushButton *pushButtonRemove = nullptr;
    QPushButton *pushButtonUp = nullptr;
    QPushButton *pushButtonDown = nullptr;
    QPushButton *pushButtonShowInPanel = nullptr;
    QComboBox *comboBoxOrder = nullptr;
    QSpinBox *spinBoxMostInRow = nullptr;
    QPushButton *pushButtonSaveBlock = nullptr;
    QPushButton *pushButtonLoadBlock = nullptr;
    QPushButton *pushButtonRunBlock = nullptr;
    // The planned runs: "Run", "Condition", "Status", "Threshold".
    QTableWidget *tableRuns = nullptr;

signals:
    // "Show in panel": the selected condition's settings, for the panel.
    void showInPanelRequested(const Data &settings);
    // "Run block".
    void runRequested();

private:
    Block m_block;
};

// A condition's settings in a line of the table: sound type, main parameter,
// carrier, modulation and level, e.g. "noise, modulation depth, 1000 Hz,
// 8 Hz at 50 %, -20 dB FS".
QString conditionSummary(const Data &settings);
