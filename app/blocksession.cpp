#include "blocksession.h"

#include "audiobytes.h"
#include "blockfile.h"
#include "blockrun.h"
#include "blocktab.h"
#include "chartdata.h"
#include "description.h"
#include "interruptedrun.h"
#include "journal.h"
#include "mainwindow.h"
#include "resultsfile.h"
#include "runjournal.h"
#include "runprogress.h"
#include "runstatus.h"
#include "subjectwindow.h"
#include "toolkit.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTimer>

namespace {
void warningBox(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, "Warning", text, QMessageBox::Ok, QMessageBox::NoButton);
}

// The threshold as the listener reads it, with its unit.
QString thresholdText(const Data &run)
{
    const double value =
        trendValue(run.mainParameter, run.threshold, run.threshold, run.cf.value(0));
    return QString::number(value, 'g', 6) + (run.mainParameter == 1 ? " %" : " Hz");
}
} // namespace

BlockSession::BlockSession(MainWindow &window)
    : QObject(&window)
    , w(window)
    , m_tab(new BlockTab)
{
    m_tab->readPanel = [this]() -> std::optional<Data> {
        const Data before = w.data;
        if (!w.getParameters())
            return std::nullopt;
        Data read = w.data;
        w.data = before;
        return read;
    };
    m_tab->shownSettings = [this] { return w.data; };
    m_tab->folder = [this] { return w.lineEditFilePath->text(); };
    connect(m_tab, &BlockTab::showInPanelRequested, this,
            [this](const Data &settings) { w.showSettings(settings); });
    connect(m_tab, &BlockTab::runRequested, this, &BlockSession::run);
}

void BlockSession::run()
{
    if (m_running || w.runState != MainWindow::RunState::Idle)
        return;
    const Block block = m_tab->block();
    const QString problem = blockProblem(block);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "Block not started:" << problem;
        warningBox(&w, "The block cannot run.\n" + problem);
        return;
    }
    // The block's own settings (subject, session, output, ear, results
    // folder, saving) are the panel's, checked as "Go" checks them.
    if (!w.getParameters() || !w.checkOutputDevice())
        return;
    m_panel = w.data;
    m_place = BlockPlace();
    m_place.block = block;
    // From the shared source, so that a seeded program plays the same block.
    m_place.seed = quint32(randomInteger(0, 0xffff)) << 16 | quint32(randomInteger(0, 0xffff));
    m_place.plan = planRuns(block, m_place.seed);
    m_place.id = blockId(QDateTime::currentDateTime(), QRandomGenerator::global()->generate());
    m_previousJournal.clear();
    m_running = true;
    m_tab->showPlan(sequenceNames(block, m_place.plan));
    qDebug().noquote() << "Block" << m_place.id << "started:" << m_place.plan.size() << "runs,"
                       << blockOrderName(block.order) << "seed" << m_place.seed;
    if (!prepareRun(1)) {
        stop();
        return;
    }
    w.openSubjectWindow();
}

bool BlockSession::prepareRun(int index)
{
    m_place.index = index;
    const PlannedRun planned = m_place.plan.value(index - 1);
    w.data = conditionRunData(m_place.block, planned.condition, m_panel);
    w.showChoices();
    w.fillPanel();
    w.updateFileName();
    seedRandom(blockTrialSeed(m_place.seed, index, 1));
    w.buildStandardNext = true;
    w.rebuildStimuli();
    w.restoreTrend();
    const QString clipped = w.clipProblem();
    if (!clipped.isEmpty()) {
        qWarning().noquote() << "Block stopped before run" << index << ":" << clipped;
        warningBox(&w, clipped);
        return false;
    }
    w.runJournal->setBlock(journalBlockObject(m_place, FDMD_VERSION));
    return true;
}

void BlockSession::runStarted()
{
    if (!m_running)
        return;
    if (!m_previousJournal.isEmpty()) {
        const QString problem = removeJournal(m_previousJournal);
        if (!problem.isEmpty())
            qWarning().noquote() << "Journal not removed:" << problem;
        m_previousJournal.clear();
    }
    m_tab->setRunStatus(m_place.index - 1, BlockRunStatus::Running);
}

void BlockSession::nextTrial()
{
    if (m_running)
        seedRandom(blockTrialSeed(m_place.seed, m_place.index, w.data.records.size() + 1));
}

QString BlockSession::saveRun()
{
    Data &run = w.data;
    if (!QFileInfo(run.filePath).isDir() && !QDir().mkpath(run.filePath))
        qWarning().noquote() << "Results folder cannot be created:" << run.filePath;
    const QString wanted = blockRunFileName(run, m_place.index);
    const QString name = freeResultsFileName(run.filePath, wanted);
    if (name != wanted)
        qWarning().noquote() << "Results file" << wanted << "exists in" << run.filePath
                             << "; this run is written as" << name;
    const QString path = QDir(run.filePath).filePath(name);
    const QString problem =
        writeResultsFile(path, resultsText(run.records, run.mainParameter, run.cf[0]));
    if (!problem.isEmpty()) {
        qWarning().noquote() << "Results file" << path << problem;
        warningBox(&w, "could not open file for writing \r\n" + path +
                           "\r\nThe block was stopped; this run's trials are kept in its "
                           "journal.");
        return QString();
    }
    run.fileName = name;
    DescriptionRun info = w.runDescription(true);
    info.resultsFile = name;
    info.finished = QDateTime::currentDateTime();
    info.block = blockObject(m_place.block, m_place.plan, m_place.id, m_place.index);
    const QString described = writeDescriptionFile(path, run, info);
    if (!described.isEmpty()) {
        qWarning().noquote() << "Description" << descriptionPath(path) << described;
        warningBox(&w, "The results were saved, but their description could not be written:\r\n" +
                           descriptionPath(path));
    }
    qDebug().noquote() << "Block run" << m_place.index << "written to" << path;
    return path;
}

bool BlockSession::runEnded()
{
    if (!m_running)
        return false;
    const int index = m_place.index;
    const bool last = index >= m_place.plan.size();
    const QString journal = w.runJournal->path();
    if (w.data.saveDataToFile) {
        const QString path = saveRun();
        if (path.isEmpty()) {
            // Its trials stay in the journal, offered as an interrupted run.
            w.runJournal->keep();
            m_tab->setRunStatus(index - 1, BlockRunStatus::Interrupted);
            stop();
            if (w.subjectWindow)
                w.subjectWindow->closeWithoutAsking();
            if (!journal.isEmpty())
                QTimer::singleShot(0, &w, [this, journal] { offerInterruptedRun(w, journal); });
            return true;
        }
        w.runJournal->markSaved(QFileInfo(path).fileName());
    }
    m_tab->setRunStatus(index - 1, BlockRunStatus::Done, thresholdText(w.data));
    if (last) {
        m_running = false;
        m_tab->showIdle();
        w.runJournal->setBlock(QJsonObject());
        qDebug().noquote() << "Block" << m_place.id << "done";
        w.showRunEnd();
        if (w.data.saveDataToFile)
            w.runJournal->remove();
        else
            w.saveFinishedRun();
        return true;
    }
    // Kept through the break: a crash now resumes the block at the next run.
    w.runJournal->keep();
    m_previousJournal = journal;
    if (!prepareRun(index + 1)) {
        stop();
        if (w.subjectWindow)
            w.subjectWindow->closeWithoutAsking();
        return true;
    }
    w.runState = MainWindow::RunState::AwaitingReady;
    w.runStatus->showProgress(breakText(index, m_place.plan.size()));
    if (w.subjectWindow)
        w.subjectWindow->showBreak(breakText(index, m_place.plan.size()));
    return true;
}

void BlockSession::stop()
{
    m_running = false;
    w.runJournal->setBlock(QJsonObject());
    m_tab->showIdle();
}

void BlockSession::stopped()
{
    if (!m_running)
        return;
    qWarning().noquote() << "Block" << m_place.id << "stopped at run" << m_place.index << "of"
                         << m_place.plan.size();
    m_tab->setRunStatus(m_place.index - 1, BlockRunStatus::Interrupted);
    stop();
    // Stopped in a break: the run before's journal holds the block's rest.
    if (!m_previousJournal.isEmpty() && w.data.records.isEmpty()) {
        const QString path = std::exchange(m_previousJournal, QString());
        QTimer::singleShot(0, &w, [this, path] { offerInterruptedRun(w, path); });
    }
    m_previousJournal.clear();
}

bool BlockSession::resume(const ParsedJournal &journal)
{
    if (journal.start.block.isEmpty())
        return false;
    BlockPlace place;
    const QString problem = readJournalBlock(journal.start.block, place);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "The journal's block cannot be rebuilt:" << problem;
        return false;
    }
    m_place = place;
    m_panel = w.data;
    m_previousJournal.clear();
    m_running = true;
    m_tab->setBlock(place.block);
    showPlanProgress();
    w.runJournal->setBlock(journalBlockObject(m_place, FDMD_VERSION));
    seedRandom(blockTrialSeed(m_place.seed, m_place.index, journal.records.size() + 1));
    return true;
}

bool BlockSession::resumeAfter(const QString &path, const ParsedJournal &journal)
{
    Data before = w.data;
    applyJournal(journal, w.data);
    if (!resume(journal) || m_place.index >= m_place.plan.size()) {
        w.data = before;
        m_running = false;
        return false;
    }
    m_tab->setRunStatus(m_place.index - 1, BlockRunStatus::Done);
    if (!w.checkOutputDevice() || !prepareRun(m_place.index + 1)) {
        stop();
        return false;
    }
    m_previousJournal = path;
    w.openSubjectWindow();
    w.subjectWindow->showBreak(breakText(m_place.index - 1, m_place.plan.size()));
    return true;
}

void BlockSession::showPlanProgress()
{
    m_tab->showPlan(sequenceNames(m_place.block, m_place.plan));
    for (int i = 1; i < m_place.index; ++i)
        m_tab->setRunStatus(i - 1, BlockRunStatus::Done);
}
