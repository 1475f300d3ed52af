#include "blocktab.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

// Placeholder until the tab is built: the widgets exist, nothing edits them.
BlockTab::BlockTab(QWidget *parent)
    : QWidget(parent)
    , tableConditions(new QTableWidget(this))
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
    , tableRuns(new QTableWidget(this))
{
    connect(pushButtonRunBlock, &QPushButton::clicked, this, &BlockTab::runRequested);
}

void BlockTab::setBlock(const Block &block)
{
    m_block = block;
}
bool BlockTab::addSettingsFile(const QString &)
{
    return false;
}
bool BlockTab::loadBlockFile(const QString &)
{
    return false;
}
bool BlockTab::saveBlockFile(const QString &)
{
    return false;
}
void BlockTab::showPlan(const QStringList &) {}
void BlockTab::setRunStatus(int, BlockRunStatus, const QString &) {}
void BlockTab::showIdle() {}
QString conditionSummary(const Data &)
{
    return QString();
}
