#include "blocksession.h"

#include "blockfile.h"
#include "blockrun.h"
#include "blocktab.h"
#include "blockwindow.h"
#include "chartdata.h"
#include "description.h"
#include "journal.h"
#include "journalfiles.h"
#include "methodestimate.h"
#include "outputchoice.h"
#include "resultsfile.h"
#include "runfiles.h"
#include "runjournal.h"
#include "runprogress.h"
#include "staircase.h"
#include "toolkit.h"
#include "tracktrend.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTimer>

namespace {
void warningBox(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, "Warning", text, QMessageBox::Ok, QMessageBox::NoButton);
}

// The threshold as every line but the listener's result shows it.
QString thresholdText(const Data &run)
{
    return shownValueText(
        trendValue(run.mainParameter, run.threshold, run.threshold, run.cf.value(0)),
        run.mainParameter);
}
} // namespace

BlockSession::BlockSession(BlockWindow &window, QWidget *parent)
    : QObject(parent)
    , w(window)
    , m_parent(parent)
    , m_tab(new BlockTab)
    , m_tracks(window)
    , m_trend(new TrackTrend(window, this))
{
    m_tab->readPanel = [this]() -> std::optional<Data> {
        const Data before = w.run();
        if (!w.readPanel())
            return std::nullopt;
        Data read = w.run();
        w.run() = before;
        return read;
    };
    m_tab->shownSettings = [this] { return w.run(); };
    m_tab->folder = [this] { return w.resultsFolder(); };
    connect(m_tab, &BlockTab::showInPanelRequested, this,
            [this](const Data &settings) { w.showSettings(settings); });
    connect(m_tab, &BlockTab::runRequested, this, &BlockSession::run);
}

BlockSession::~BlockSession() = default;

void BlockSession::run()
{
    if (m_running || w.runUnderWay())
        return;
    const Block block = m_tab->block();
    const QString problem = blockProblem(block);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "Block not started:" << problem;
        warningBox(m_parent, "The block cannot run.\n" + problem);
        return;
    }
    // The block's own settings (subject, session, output, ear, results
    // folder, saving) are the panel's, checked as "Go" checks them.
    if (!w.readPanel() || !w.checkOutput())
        return;
    m_panel = w.run();
    // Every condition's stimuli fit full scale, or nothing starts.
    for (int i = 0; i < block.conditions.size(); ++i) {
        const Data run = conditionRunData(block, i, m_panel);
        // A carrier without its calibration (a sinusoid on a chain measured
        // with the noise only) cannot be played in dB SPL.
        const QString clipped =
            run.levelUnit == 1 && !run.calibration.valid()
                ? QString("Level (dB SPL) of this carrier needs a calibration of the chosen "
                          "output and ear (%1).")
                      .arg(run.calibration.how.isEmpty() ? QString("none") : run.calibration.how)
                : w.clipProblemOf(run);
        if (!clipped.isEmpty()) {
            const QString text = QString("The block cannot run.\nCondition %1 (\"%2\"): %3")
                                     .arg(i + 1)
                                     .arg(block.conditions[i].name, clipped);
            qWarning().noquote() << "Block not started:" << text;
            warningBox(m_parent, text);
            return;
        }
    }
    // Asked once: the list of devices takes the sound server tens of ms.
    m_device = outputDevice(m_panel.outputDevice).deviceName();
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
    if (interleaved()) {
        m_tracks.start(m_place, m_panel);
        if (!startTracks())
            return;
        w.openListener();
        return;
    }
    if (!prepareRun(1)) {
        stop();
        return;
    }
    w.openListener();
}

bool BlockSession::prepareRun(int index)
{
    m_place.index = index;
    const PlannedRun planned = m_place.plan.value(index - 1);
    // Before its stimuli are built: their draws follow from the block's seed.
    seedRandom(blockTrialSeed(m_place.seed, index, 1));
    if (!w.loadRun(conditionRunData(m_place.block, planned.condition, m_panel)))
        return false;
    w.journal().setBlock(journalBlockObject(m_place, FDMD_VERSION));
    return true;
}

bool BlockSession::startTracks()
{
    if (prepareTrack()) {
        w.rebuildStimuli();
        m_trend->show(trackNames(), m_tracks);
        if (w.checkStimuliFit())
            return true;
    }
    m_tracks.swapOut();
    stop();
    return false;
}

void BlockSession::runStarted()
{
    if (!interleaved())
        m_trend->remove();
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
    if (!m_running)
        return;
    if (!interleaved()) {
        seedRandom(blockTrialSeed(m_place.seed, m_place.index, w.run().records.size() + 1));
        return;
    }
    const int answered = m_tracks.countAnswer();
    m_trend->addPoint(answered);
    m_tracks.swapOut();
    if (!prepareTrack())
        swapIn(answered); // the block's end: finishIt sees the last track
}

// Turns false as soon as stop() has run, so code that treats the two kinds of block differently
// has to ask before stopping.
bool BlockSession::interleaved() const
{
    return m_running && m_place.block.order == BlockOrder::Interleaved;
}

void BlockSession::swapIn(int track)
{
    m_tracks.swapIn(track);
    m_place.index = track + 1;
}

bool BlockSession::prepareTrack()
{
    const int next = m_tracks.swapInNext(m_place, m_device);
    if (next < 0)
        return false;
    m_place.index = next + 1;
    seedRandom(blockTrialSeed(m_place.seed, 0, m_tracks.trialsAnswered() + 1));
    // The locked panel follows the track once the trial is under way: showing
    // it asks the sound server for its outputs, which the next trial's
    // samples need not wait for.
    QTimer::singleShot(0, this, [this, track = next] {
        if (m_tracks.current() == track)
            w.showRunInPanel();
    });
    return true;
}

QStringList BlockSession::trackNames() const
{
    QStringList names;
    for (const PlannedRun &planned : m_place.plan)
        names << QString("%1 %2")
                     .arg(m_place.block.conditions.value(planned.condition).name)
                     .arg(planned.repetition);
    return names;
}

QString BlockSession::saveRun(const QJsonObject &interleaving)
{
    Data &run = w.run();
    if (!QFileInfo(run.filePath).isDir() && !QDir().mkpath(run.filePath))
        qWarning().noquote() << "Results folder cannot be created:" << run.filePath;
    const QString condition =
        m_place.block.conditions.value(m_place.plan.value(m_place.index - 1).condition).name;
    const QString wanted = blockRunFileName(run, condition, m_place.index);
    const QString name = freeResultsFileName(run.filePath, wanted);
    if (name != wanted)
        qWarning().noquote() << "Results file" << wanted << "exists in" << run.filePath
                             << "; this run is written as" << name;
    const QString path = QDir(run.filePath).filePath(name);
    DescriptionRun info = w.runDescription(true);
    info.block = blockObject(m_place.block, m_place.plan, m_place.id, m_place.index);
    info.interleaving = interleaving;
    if (!writeRunFiles(m_parent, path, run, info,
                       "\r\nThe block was stopped; this run's trials are kept in its journal."))
        return QString();
    return path;
}

bool BlockSession::runEnded()
{
    if (!m_running)
        return false;
    if (interleaved()) {
        tracksEnded();
        return true;
    }
    const int index = m_place.index;
    const bool last = index >= m_place.plan.size();
    const QString journal = w.journal().path();
    if (w.run().saveDataToFile) {
        const QString path = saveRun(QJsonObject());
        if (path.isEmpty()) {
            // Its trials stay in the journal, offered as an interrupted run.
            w.journal().keep();
            m_tab->setRunStatus(index - 1, BlockRunStatus::Interrupted);
            stop();
            w.closeListener();
            if (!journal.isEmpty())
                w.offerInterrupted(journal);
            return true;
        }
        w.journal().markSaved(QFileInfo(path).fileName());
    }
    m_tab->setRunStatus(index - 1, BlockRunStatus::Done, thresholdText(w.run()));
    if (last) {
        stop();
        qDebug().noquote() << "Block" << m_place.id << "done";
        w.showBlockEnd(QString());
        if (w.run().saveDataToFile)
            w.journal().remove();
        else
            w.saveFinishedRun();
        return true;
    }
    // Kept through the break: a crash now resumes the block at the next run.
    w.journal().keep();
    m_previousJournal = journal;
    if (!prepareRun(index + 1)) {
        stop();
        w.closeListener();
        return true;
    }
    w.showProgress(breakText(index, m_place.plan.size()));
    w.showBreak(breakText(index, m_place.plan.size()));
    return true;
}

void BlockSession::stop()
{
    m_running = false;
    // Interleaved: the track in the window stays there; the others go.
    m_tracks.clear();
    w.journal().setBlock(QJsonObject());
    w.journal().setBlockTrial(0);
    m_tab->showIdle();
}

void BlockSession::stopped()
{
    if (!m_running)
        return;
    qWarning().noquote() << "Block" << m_place.id << "stopped at run" << m_place.index << "of"
                         << m_place.plan.size();
    m_tab->setRunStatus(m_place.index - 1, BlockRunStatus::Interrupted);
    if (interleaved()) {
        // The window keeps the current track's journal and offers it; the
        // interrupted-run box takes every track of the block with it.
        const QString answeredJournal = m_tracks.keepHeldJournals();
        if (w.run().records.isEmpty() && !answeredJournal.isEmpty())
            w.offerInterrupted(answeredJournal);
        stop();
        return;
    }
    stop();
    // Stopped in a break: the run before's journal holds the block's rest.
    if (!m_previousJournal.isEmpty() && w.run().records.isEmpty())
        w.offerInterrupted(m_previousJournal);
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
    m_panel = w.run();
    m_previousJournal.clear();
    m_running = true;
    m_tab->setBlock(place.block);
    showPlanProgress();
    w.journal().setBlock(journalBlockObject(m_place, FDMD_VERSION));
    seedRandom(blockTrialSeed(m_place.seed, m_place.index, journal.records.size() + 1));
    return true;
}

bool BlockSession::resumeAfter(const QString &path, const ParsedJournal &journal)
{
    Data before = w.run();
    applyJournal(journal, w.run());
    if (!resume(journal) || m_place.index >= m_place.plan.size()) {
        w.run() = before;
        m_running = false;
        return false;
    }
    m_tab->setRunStatus(m_place.index - 1, BlockRunStatus::Done,
                        describedRunThresholds(w.run().filePath, m_place.id).value(m_place.index));
    if (!w.checkOutput() || !prepareRun(m_place.index + 1)) {
        stop();
        return false;
    }
    m_previousJournal = path;
    w.openListener();
    w.showBreak(breakText(m_place.index - 1, m_place.plan.size()));
    return true;
}

void BlockSession::showPlanProgress()
{
    m_tab->showPlan(sequenceNames(m_place.block, m_place.plan));
    // A resumed block's finished runs are saved already: their thresholds
    // are read back from their descriptions.
    const QMap<int, QString> thresholds = describedRunThresholds(w.run().filePath, m_place.id);
    for (int i = 1; i < m_place.index; ++i)
        m_tab->setRunStatus(i - 1, BlockRunStatus::Done, thresholds.value(i));
}

void BlockSession::tracksEnded()
{
    const int last = m_tracks.current();
    m_tracks.swapOut();
    const int n = m_tracks.count();
    QStringList ends, journals, lines; // by track
    const QStringList names = trackNames();
    for (int k = 0; k < n; ++k) {
        ends.append(QString());
        journals.append(QString());
        lines.append(QString());
    }
    bool failed = false;
    // The last track first: its results and fit are the window's own
    // finishIt's; each other track's are made as it comes.
    QVector<int> order{last};
    for (int k = 0; k < n; ++k)
        if (k != last)
            order << k;
    for (int k : order) {
        swapIn(k);
        if (k != last) {
            estimateMethodResults(w.run());
            w.journal().markCompleted();
            // Seeded by the track's own run: the same fit whenever it is made.
            w.analyseRun();
        }
        journals[k] = w.journal().path();
        const QString condition = m_place.block.conditions.value(m_place.plan[k].condition).name;
        if (w.run().saveDataToFile && !failed) {
            const QString path = saveRun(interleavingObject(m_tracks.blockTrials(k)));
            if (path.isEmpty())
                failed = true;
            else
                w.journal().markSaved(QFileInfo(path).fileName());
        }
        m_tab->setRunStatus(k, failed ? BlockRunStatus::Interrupted : BlockRunStatus::Done,
                            thresholdText(w.run()));
        ends[k] = condition + ": " + thresholdText(w.run());
        lines[k] = names.value(k) + ": " + w.runEndLines();
        // Not saved, the last track stays open for "Save run…" to keep.
        if (k != last || w.run().saveDataToFile)
            w.journal().keep();
        m_tracks.swapOut();
    }
    swapIn(last);
    stop();
    if (failed) {
        // Every track's trials stay in its journal, offered as the block.
        w.closeListener();
        w.offerInterrupted(journals.value(0));
        return;
    }
    qDebug().noquote() << "Block" << m_place.id << "done:" << ends.join("; ");
    w.showBlockEnd(ends.join("\n"), lines.join("\n"));
    if (w.run().saveDataToFile) {
        for (const QString &path : journals)
            removeJournal(path);
    } else {
        // As for a run of its own: the last track is kept for "Save run…";
        // the others are not saved, as asked.
        for (int k = 0; k < journals.size(); ++k)
            if (k != last)
                removeJournal(journals[k]);
        qWarning() << "Interleaved block not saved, as \"Save data to file\" is off";
        w.saveFinishedRun();
    }
}

bool BlockSession::resumeTracks(const TrackJournals &tracks)
{
    BlockPlace place;
    QString problem = readJournalBlock(tracks.value(0).second.start.block, place);
    if (problem.isEmpty())
        problem = m_tracks.rebuild(place, tracks, &m_panel);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "Interleaved block not resumed:" << problem;
        warningBox(m_parent, "The block cannot be resumed: " + problem + ".");
        return false;
    }
    m_place = place;
    m_previousJournal.clear();
    m_running = true;
    m_tab->setBlock(place.block);
    m_tab->showPlan(sequenceNames(place.block, place.plan));
    for (int k = 0; k < m_tracks.count(); ++k)
        if (!m_tracks.data(k).records.isEmpty())
            m_tab->setRunStatus(k, BlockRunStatus::Running);
    m_device = outputDevice(m_panel.outputDevice).deviceName();
    if (!w.checkOutput()) {
        stop();
        return false;
    }
    if (!startTracks())
        return false;
    w.openListener();
    qDebug().noquote() << "Interleaved block" << place.id << "resumed after"
                       << m_tracks.trialsAnswered() << "trials";
    return true;
}
