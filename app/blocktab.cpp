/*
 * Edits a block's conditions, order and repetitions, reads and writes block files, and shows the
 * planned runs in a second table. m_block holds the block and the widgets mirror it: adding,
 * removing and moving change m_block first, then showConditions rebuilds the table from it. Edits
 * made in the cells and boxes go the other way, through signal handlers that ignore changes while
 * m_showing is set. showPlan fills the run table and locks editing, setRunStatus then updates its
 * rows, and showIdle unlocks. updateControls works out what is enabled from m_running, the
 * selection and the order.
 */
#include "blocktab.h"

#include "blockfile.h"
#include "settingsfile.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kBlockFilter = QStringLiteral("Block files (*.json);;All files (*)");
const QString kSettingsFilter =
    QStringLiteral("Settings files and run descriptions (*.json);;All files (*)");

// The values are column indexes, so their order must match the header labels and the column counts
// given in the constructor.
enum ConditionColumn { ColName, ColRepetitions, ColSettings };
enum RunColumn { ColRun, ColCondition, ColStatus, ColThreshold };

// Kept as a constant because updateControls takes these triggers away while a block runs and puts
// the same ones back afterwards.
const QAbstractItemView::EditTriggers kNameEditTriggers = QAbstractItemView::DoubleClicked |
                                                          QAbstractItemView::EditKeyPressed |
                                                          QAbstractItemView::SelectedClicked;

// Leaves out Qt::ItemIsEditable, so the cell can be selected but not edited whatever the table's
// triggers are. The item has no owner until setItem hands it to a table.
QTableWidgetItem *readOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// The repetitions are the cell's own value, so that the table reads as it
// shows (to a screen reader too); a spin box edits it within its range.
class RepetitionsDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &) const override
    {
        // The view passes its own parent widget and disposes of the editor when editing ends, so
        // nothing here deletes the box.
        auto *box = new QSpinBox(parent);
        box->setRange(kRepetitionsMin, kRepetitionsMax);
        box->setFrame(false);
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // The cast holds because createEditor of this delegate makes nothing but QSpinBox editors.
        static_cast<QSpinBox *>(editor)->setValue(index.data(Qt::EditRole).toInt());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        auto *box = static_cast<QSpinBox *>(editor);
        // Text still being typed may not have become the box's value yet; without this call
        // value() could return the number from before the typing.
        box->interpretText();
        // Writing the cell makes the table emit itemChanged, and the handler connected in the
        // constructor carries the number on into m_block.
        model->setData(index, box->value(), Qt::EditRole);
    }
};

// Logs the text as well as showing it, and returns only when the box is closed. Events are still
// handled meanwhile, so callers must leave the tab in a consistent state before calling.
void warn(QWidget *parent, const QString &text)
{
    qWarning().noquote() << "Block:" << text;
    QMessageBox::warning(parent, "Warning", text, QMessageBox::Ok, QMessageBox::NoButton);
}

// Six significant digits without trailing zeros: 1000 gives "1000", 0.5 gives "0.5", and 1234567
// gives "1.23457e+06".
QString number(double x)
{
    return QString::number(x, 'g', 6);
}

// The depth is a fraction shown as a percentage: 8 and 0.5 give "8 Hz at 50 %". The last percent
// sign has no digit after it, so arg() leaves it as it is.
QString modulationText(double fmHz, double depth)
{
    return QString("%1 Hz at %2 %").arg(number(fmHz), number(depth * 100));
}
} // namespace

BlockTab::BlockTab(QWidget *parent)
    : QWidget(parent)
    , tableConditions(new QTableWidget(0, 3, this))
    , pushButtonAddPanel(new QPushButton("Add panel", this))
    , pushButtonAddSettings(new QPushButton("Add settings…", this))
    , pushButtonRemove(new QPushButton("Remove", this))
    , pushButtonUp(new QPushButton("Up", this))
    , pushButtonDown(new QPushButton("Down", this))
    , pushButtonShowInPanel(new QPushButton("Show in panel", this))
    , comboBoxOrder(new QComboBox(this))
    , spinBoxMostInRow(new QSpinBox(this))
    , pushButtonSaveBlock(new QPushButton("Save block…", this))
    , pushButtonLoadBlock(new QPushButton("Load block…", this))
    , pushButtonRunBlock(new QPushButton("Run block", this))
    , tableRuns(new QTableWidget(0, 4, this))
{
    tableConditions->setHorizontalHeaderLabels({"Condition", "Repetitions", "Settings"});
    tableConditions->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableConditions->setSelectionMode(QAbstractItemView::SingleSelection);
    tableConditions->setEditTriggers(kNameEditTriggers);
    tableConditions->verticalHeader()->hide();
    // Names shown whole; the settings line takes what is left (its tooltip
    // holds it whole).
    tableConditions->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tableConditions->horizontalHeader()->setStretchLastSection(true);
    tableConditions->setWordWrap(false);

    // The boxes are filled before their signals are connected further down, so filling them writes
    // nothing into m_block.
    comboBoxOrder->addItems(blockOrderNames());
    // The range comes before the value, because a spin box forces a value into the range it has at
    // that moment.
    spinBoxMostInRow->setRange(kMostInRowMin, kMostInRowMax);
    spinBoxMostInRow->setValue(m_block.mostInRow);

    tableRuns->setHorizontalHeaderLabels({"Run", "Condition", "Status", "Threshold"});
    tableRuns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableRuns->setSelectionMode(QAbstractItemView::NoSelection);
    tableRuns->verticalHeader()->hide();
    tableRuns->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Overrides the mode for the "Condition" column alone. It must follow the call for the whole
    // header, which would otherwise set this column back to its contents' width.
    tableRuns->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    // The tab shares the side of a laptop's screen with the charts: buttons
    // in two short rows, the order's fields one under the other.
    auto *editButtons = new QGridLayout;
    editButtons->addWidget(pushButtonAddPanel, 0, 0);
    editButtons->addWidget(pushButtonAddSettings, 0, 1);
    editButtons->addWidget(pushButtonRemove, 0, 2);
    editButtons->addWidget(pushButtonUp, 1, 0);
    editButtons->addWidget(pushButtonDown, 1, 1);
    editButtons->addWidget(pushButtonShowInPanel, 1, 2);
    auto *order = new QFormLayout;
    order->addRow("Order", comboBoxOrder);
    order->addRow("Most trials in a row", spinBoxMostInRow);
    auto *fileButtons = new QHBoxLayout;
    fileButtons->addWidget(pushButtonSaveBlock);
    fileButtons->addWidget(pushButtonLoadBlock);
    fileButtons->addWidget(pushButtonRunBlock);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tableConditions, 1);
    layout->addLayout(editButtons);
    layout->addLayout(order);
    layout->addLayout(fileButtons);
    layout->addWidget(tableRuns, 1);

    // The table does not take ownership of a column's delegate, so the delegate is given the table
    // as its parent to be deleted with it.
    tableConditions->setItemDelegateForColumn(ColRepetitions,
                                              new RepetitionsDelegate(tableConditions));
    // itemChanged comes for changes made by code as well as by the user; m_showing tells them
    // apart. A name goes through onConditionEdited, which can refuse it, while repetitions are
    // forced into their range.
    connect(tableConditions, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_showing)
            return;
        if (item->column() == ColName)
            onConditionEdited(item->row());
        else if (item->column() == ColRepetitions && item->row() < m_block.conditions.size())
            m_block.conditions[item->row()].repetitions =
                std::clamp(item->data(Qt::EditRole).toInt(), kRepetitionsMin, kRepetitionsMax);
    });
    connect(tableConditions, &QTableWidget::itemSelectionChanged, this, &BlockTab::updateControls);
    connect(pushButtonAddPanel, &QPushButton::clicked, this, &BlockTab::addPanel);
    connect(pushButtonAddSettings, &QPushButton::clicked, this, &BlockTab::chooseSettingsFile);
    connect(pushButtonRemove, &QPushButton::clicked, this, &BlockTab::removeSelected);
    connect(pushButtonUp, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(pushButtonDown, &QPushButton::clicked, this, [this] { moveSelected(1); });
    connect(pushButtonShowInPanel, &QPushButton::clicked, this, &BlockTab::showSelectedInPanel);
    connect(comboBoxOrder, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int i) {
                // A combo box reports index -1 when it has no current entry, which is no
                // BlockOrder.
                if (m_showing || i < 0)
                    return;
                // The index is cast straight to the enum, so blockOrderNames() must list the names
                // in the order of BlockOrder's values. setBlock relies on the same match in the
                // other direction.
                m_block.order = BlockOrder(i);
                updateControls();
            });
    connect(spinBoxMostInRow, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int n) {
        if (!m_showing)
            m_block.mostInRow = n;
    });
    connect(pushButtonSaveBlock, &QPushButton::clicked, this, &BlockTab::chooseBlockFileToSave);
    connect(pushButtonLoadBlock, &QPushButton::clicked, this, &BlockTab::chooseBlockFileToLoad);
    connect(pushButtonRunBlock, &QPushButton::clicked, this, &BlockTab::runRequested);

    showConditions(-1);
}

// Replaces the whole block without checking it; checks belong to the callers and to saving. The
// first condition is selected, or none when the block is empty.
void BlockTab::setBlock(const Block &block)
{
    m_block = block;
    {
        // The widgets follow the block; they do not write back into it, so
        // that a value out of their range stays for the run's check to name.
        QScopedValueRollback<bool> showing(m_showing, true);
        comboBoxOrder->setCurrentIndex(int(block.order));
        spinBoxMostInRow->setValue(block.mostInRow);
    }
    showConditions(block.conditions.isEmpty() ? -1 : 0);
}

bool BlockTab::addSettingsFile(const QString &path)
{
    // The file is read over a copy of the shown settings, or over default Data when no function
    // was set. A refused file therefore costs only the copy, and m_block gains a condition only
    // after the check below.
    Data settings = shownSettings ? shownSettings() : Data();
    const QString problem = readSettingsFile(path, settings);
    if (!problem.isEmpty()) {
        warn(this, "The settings were not loaded.\n" + problem);
        return false;
    }
    const int row = addCondition(m_block, settings);
    qDebug().noquote() << "Block: condition" << m_block.conditions[row].name << "added from"
                       << path;
    showConditions(row);
    return true;
}

bool BlockTab::loadBlockFile(const QString &path)
{
    // Read into a copy, so that a file refused halfway leaves m_block and the widgets as they
    // were.
    Block read = m_block;
    const QString problem = readBlockFile(path, read, shownSettings ? shownSettings() : Data());
    if (!problem.isEmpty()) {
        warn(this, "The block was not loaded.\n" + problem);
        return false;
    }
    setBlock(read);
    qDebug().noquote() << "Block loaded from" << path;
    return true;
}

bool BlockTab::saveBlockFile(const QString &path)
{
    // A block that could not be loaded again is not written.
    QString problem = blockProblem(m_block);
    // One text carries the result of both steps: the file is written only when the check found
    // nothing, and a failed write then ends in the same box as a failed check.
    if (problem.isEmpty())
        problem = writeBlockFile(path, m_block, QCoreApplication::applicationVersion());
    if (!problem.isEmpty()) {
        warn(this, "The block was not saved.\n" + problem);
        return false;
    }
    qDebug().noquote() << "Block saved to" << path;
    return true;
}

void BlockTab::showPlan(const QStringList &sequence)
{
    // Going through zero rows drops the items of the previous plan, so no old status or threshold
    // remains when the new plan has the same length.
    tableRuns->setRowCount(0);
    tableRuns->setRowCount(sequence.size());
    for (int i = 0; i < sequence.size(); ++i) {
        // Rows count from 0 and the shown run number from 1: row 0 reads "1". Every cell gets an
        // item here, which setRunStatus needs, as it uses the items without testing them.
        tableRuns->setItem(i, ColRun, readOnlyItem(QString::number(i + 1)));
        tableRuns->setItem(i, ColCondition, readOnlyItem(sequence[i]));
        tableRuns->setItem(i, ColStatus, readOnlyItem(runStatusText(BlockRunStatus::Waiting)));
        tableRuns->setItem(i, ColThreshold, readOnlyItem(QString()));
    }
    // Set before updateControls, which reads it to lock the editing.
    m_running = true;
    updateControls();
}

// An index outside the plan is logged and ignored. The threshold cell is written on each call, so
// leaving the argument out clears what it showed.
void BlockTab::setRunStatus(int index, BlockRunStatus status, const QString &threshold)
{
    if (index < 0 || index >= tableRuns->rowCount()) {
        qWarning() << "Block: no planned run" << index << "of" << tableRuns->rowCount();
        return;
    }
    tableRuns->item(index, ColStatus)->setText(runStatusText(status));
    tableRuns->item(index, ColThreshold)->setText(threshold);
    tableRuns->scrollToItem(tableRuns->item(index, ColRun));
}

void BlockTab::showIdle()
{
    m_running = false;
    updateControls();
}

// Rebuilds the table from m_block and selects row `select`, or nothing for -1. To be called after
// conditions are added, removed or moved, since handlers use a table row directly as an index into
// m_block.conditions.
void BlockTab::showConditions(int select)
{
    {
        // Nothing the rebuild does to the cells may be taken for a user's edit and written back
        // into m_block.
        QScopedValueRollback<bool> showing(m_showing, true);
        tableConditions->clearContents();
        tableConditions->setRowCount(m_block.conditions.size());
        for (int row = 0; row < m_block.conditions.size(); ++row) {
            const BlockCondition &c = m_block.conditions[row];
            auto *name = new QTableWidgetItem(c.name);
            name->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
            tableConditions->setItem(row, ColName, name);
            auto *repetitions = new QTableWidgetItem;
            // Stored as a number, not as text, so that the spin box editor and the itemChanged
            // handler read it back with toInt().
            repetitions->setData(Qt::EditRole, c.repetitions);
            repetitions->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
            repetitions->setToolTip(QString("Repetitions: %1 to %2 (double-click to change)")
                                        .arg(kRepetitionsMin)
                                        .arg(kRepetitionsMax));
            tableConditions->setItem(row, ColRepetitions, repetitions);
            const QString summary = conditionSummary(c.settings);
            auto *settings = readOnlyItem(summary);
            settings->setToolTip(summary);
            tableConditions->setItem(row, ColSettings, settings);
        }
        tableConditions->resizeColumnToContents(ColRepetitions);
    }
    // Selecting may leave the selection as it was and so send no signal, for example -1 with
    // nothing selected. The number of conditions can still have changed, hence the explicit
    // updateControls after it.
    selectCondition(select);
    updateControls();
}

void BlockTab::selectCondition(int row)
{
    // The callers' -1 for "no condition" ends here, as does any row the table does not have.
    if (row < 0 || row >= tableConditions->rowCount()) {
        tableConditions->clearSelection();
        return;
    }
    tableConditions->setCurrentCell(row, ColName);
    tableConditions->selectRow(row);
}

int BlockTab::selectedCondition() const
{
    // Asks for the selection and not the current cell, because clearSelection leaves the current
    // cell in place. The table allows one selected row at most, so the first is the only one.
    const QModelIndexList rows = tableConditions->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void BlockTab::onConditionEdited(int row)
{
    QTableWidgetItem *item = tableConditions->item(row, ColName);
    if (!item || row >= m_block.conditions.size())
        return;
    // Setting the item's text below emits itemChanged again; the guard keeps that from calling
    // this method a second time. It lasts until return, so it also covers the time the box is
    // open.
    QScopedValueRollback<bool> showing(m_showing, true);
    const QString wanted = item->text();
    const QString problem = conditionNameProblem(m_block, row, wanted);
    if (problem.isEmpty()) {
        // Stored without outer spaces and then shown as stored: " quiet " becomes "quiet" in both
        // places.
        m_block.conditions[row].name = wanted.trimmed();
        item->setText(m_block.conditions[row].name);
        return;
    }
    // No edit is taken while the box is up; the old name comes back after.
    warn(this, problem);
    item->setText(m_block.conditions[row].name);
}

void BlockTab::addPanel()
{
    // Without the function, or when it returns nothing, the block stays unchanged and no box is
    // shown from here.
    if (!readPanel)
        return;
    const std::optional<Data> settings = readPanel();
    if (!settings)
        return;
    const int row = addCondition(m_block, *settings);
    qDebug().noquote() << "Block: condition" << m_block.conditions[row].name
                       << "added from the panel";
    showConditions(row);
}

void BlockTab::removeSelected()
{
    const int row = selectedCondition();
    if (row < 0)
        return;
    m_block.conditions.removeAt(row);
    // The selection stays at the same place, on the condition that moved up. Removing row 2 of
    // three selects min(2, 1) = 1; removing the only condition gives min(0, -1) = -1, no
    // selection.
    showConditions(qMin(row, m_block.conditions.size() - 1));
}

void BlockTab::moveSelected(int by)
{
    const int row = selectedCondition();
    const int to = row + by;
    // Testing `to` alone is not enough: with nothing selected, row is -1 and moving down gives 0,
    // which looks like a valid place.
    if (row < 0 || to < 0 || to >= m_block.conditions.size())
        return;
    // The whole condition changes place, with its name, repetitions and settings. Selecting `to`
    // afterwards lets repeated presses carry the same condition further.
    std::swap(m_block.conditions[row], m_block.conditions[to]);
    showConditions(to);
}

// The signal passes a reference into m_block, so a directly connected slot that needs the settings
// later must copy them.
void BlockTab::showSelectedInPanel()
{
    const int row = selectedCondition();
    if (row >= 0)
        emit showInPanelRequested(m_block.conditions[row].settings);
}

void BlockTab::chooseSettingsFile()
{
    const QString path =
        QFileDialog::getOpenFileName(this, "Add settings", startFolder(), kSettingsFilter);
    // The path is empty when the dialog was cancelled; then nothing happens and no box appears.
    // The two block file dialogs below follow the same rule.
    if (!path.isEmpty())
        addSettingsFile(path);
}

void BlockTab::chooseBlockFileToSave()
{
    const QString path = QFileDialog::getSaveFileName(this, "Save block",
                                                      startFolder() + "/block.json", kBlockFilter);
    if (!path.isEmpty())
        saveBlockFile(path);
}

void BlockTab::chooseBlockFileToLoad()
{
    const QString path =
        QFileDialog::getOpenFileName(this, "Load block", startFolder(), kBlockFilter);
    if (!path.isEmpty())
        loadBlockFile(path);
}

// Must be called after any change to m_running, the selection, the order or the number of
// conditions. "Save block…" is not touched, since saving leaves the block as it is and stays
// possible during a run.
void BlockTab::updateControls()
{
    const bool editable = !m_running;
    const int row = selectedCondition();
    const int n = m_block.conditions.size();
    pushButtonAddPanel->setEnabled(editable);
    pushButtonAddSettings->setEnabled(editable);
    pushButtonRemove->setEnabled(editable && row >= 0);
    // With three conditions, "Up" works for rows 1 and 2 and "Down" for rows 0 and 1. No selection
    // is row -1, which "Down" has to exclude separately.
    pushButtonUp->setEnabled(editable && row > 0);
    pushButtonDown->setEnabled(editable && row >= 0 && row < n - 1);
    // The panel is the run's while the block runs.
    pushButtonShowInPanel->setEnabled(editable && row >= 0);
    comboBoxOrder->setEnabled(editable);
    // The limit on trials in a row can be edited only for the interleaved order; for others the
    // box is greyed but m_block keeps its number.
    spinBoxMostInRow->setEnabled(editable && m_block.order == BlockOrder::Interleaved);
    pushButtonLoadBlock->setEnabled(editable);
    pushButtonRunBlock->setEnabled(editable);
    // Taking away the triggers, instead of disabling the table, still lets the user select rows,
    // scroll and read tooltips during a run.
    tableConditions->setEditTriggers(editable ? kNameEditTriggers
                                              : QAbstractItemView::NoEditTriggers);
}

// An empty result makes Qt's open dialogs start in the current directory.
QString BlockTab::startFolder() const
{
    return folder ? folder() : QString();
}

QString conditionSummary(const Data &settings)
{
    // value() gives 0 for an entry the list does not have, so short lists are summarised without
    // reading past their end.
    const double fm0 = settings.fm.value(0), fm1 = settings.fm.value(1);
    const double md0 = settings.md.value(0), md1 = settings.md.value(1);
    QString modulation;
    // The first matching case wins. Two depths of 0 read "no modulation" whatever the rates are;
    // equal pairs are shown once, as "8 Hz at 50 %"; pairs that differ are both shown, as "4 Hz at
    // 50 % / 8 Hz at 50 %".
    if (settings.mainParameter == 1)
        modulation = modulationText(fm1, md1); // the deviant's depth at the start
    else if (md0 == 0 && md1 == 0)
        modulation = QStringLiteral("no modulation");
    else if (fm0 == fm1 && md0 == md1)
        modulation = modulationText(fm0, md0);
    else
        modulation = modulationText(fm0, md0) + " / " + modulationText(fm1, md1);
    // Unit 1 takes the dB SPL level; any other value falls back to the dB FS one.
    const QString level = settings.levelUnit == 1 ? number(settings.levelDbSpl) + " dB SPL"
                                                  : number(settings.levelDbFs) + " dB FS";
    // The type and parameter names come from the settings' own lists. An index outside them gives
    // an empty part between the commas.
    return QStringList{settings.soundTypes.value(settings.soundType),
                       settings.mainParameters.value(settings.mainParameter),
                       number(settings.cf.value(0)) + " Hz", modulation, level}
        .join(", ");
}
