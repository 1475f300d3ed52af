#include "blocksession.h"

#include "audiobytes.h"
#include "blockfile.h"
#include "blockrun.h"
#include "blocktab.h"
#include "chartdata.h"
#include "description.h"
#include "interleave.h"
#include "interruptedrun.h"
#include "journal.h"
#include "journalfiles.h"
#include "mainwindow.h"
#include "methodestimate.h"
#include "outputchoice.h"
#include "resultsfile.h"
#include "runanalysis.h"
#include "runfiles.h"
#include "runjournal.h"
#include "runprogress.h"
#include "runstatus.h"
#include "staircase.h"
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
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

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

BlockSession::~BlockSession() = default;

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
    // Every condition's stimuli fit full scale, or nothing starts.
    for (int i = 0; i < block.conditions.size(); ++i) {
        w.data = conditionRunData(block, i, m_panel);
        w.buildStandardNext = true;
        w.genWav();
        const QString clipped = w.clipProblem();
        if (!clipped.isEmpty()) {
            w.data = m_panel;
            w.rebuildStimuli();
            const QString text = QString("The block cannot run.\nCondition %1 (\"%2\"): %3")
                                     .arg(i + 1)
                                     .arg(block.conditions[i].name, clipped);
            qWarning().noquote() << "Block not started:" << text;
            warningBox(&w, text);
            return;
        }
    }
    w.data = m_panel;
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
        m_tracks.clear();
        m_history.clear();
        m_current = -1;
        for (int k = 0; k < m_place.plan.size(); ++k) {
            Track t;
            t.data = conditionRunData(block, m_place.plan[k].condition, m_panel);
            t.journal = newTrackJournal(m_place, k);
            m_tracks.push_back(std::move(t));
        }
        if (!startTracks())
            return;
        w.openSubjectWindow();
        return;
    }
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
    if (!w.checkStimuliFit())
        return false;
    w.runJournal->setBlock(journalBlockObject(m_place, FDMD_VERSION));
    return true;
}

std::unique_ptr<RunJournal> BlockSession::newTrackJournal(const BlockPlace &place, int track) const
{
    auto journal = std::make_unique<RunJournal>();
    journal->setFolder(w.runJournal->folder());
    BlockPlace own = place;
    own.index = track + 1;
    journal->setBlock(journalBlockObject(own, FDMD_VERSION));
    return journal;
}

bool BlockSession::startTracks()
{
    if (prepareTrack()) {
        w.rebuildStimuli();
        showTrackSeries();
        if (w.checkStimuliFit())
            return true;
    }
    swapOut();
    stop();
    return false;
}

void BlockSession::runStarted()
{
    if (!interleaved())
        removeTrackSeries();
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
        seedRandom(blockTrialSeed(m_place.seed, m_place.index, w.data.records.size() + 1));
        return;
    }
    const int answered = m_current;
    m_tracks[answered].blockTrials.append(m_history.size() + 1);
    m_history.append(answered);
    addTrackPoint(answered);
    swapOut();
    if (!prepareTrack())
        swapIn(answered); // the block's end: finishIt sees the last track
}

bool BlockSession::interleaved() const
{
    return m_running && m_place.block.order == BlockOrder::Interleaved;
}

void BlockSession::swapIn(int track)
{
    Track &t = m_tracks[track];
    std::swap(w.data, t.data);
    std::swap(w.runJournal, t.journal);
    // Its standard as it was built at its first trial; a track that has not
    // played yet builds its own.
    w.buildStandardNext = t.wavStd.isEmpty();
    if (!t.wavStd.isEmpty()) {
        w.wavStd = t.wavStd;
        w.timeAxis = t.timeAxis;
    }
    m_current = track;
    m_place.index = track + 1;
}

void BlockSession::swapOut()
{
    if (m_current < 0)
        return;
    Track &t = m_tracks[m_current];
    std::swap(w.data, t.data);
    std::swap(w.runJournal, t.journal);
    t.wavStd = w.wavStd;
    t.timeAxis = w.timeAxis;
    m_current = -1;
}

bool BlockSession::prepareTrack()
{
    QVector<bool> finished;
    for (const Track &t : m_tracks)
        finished.append(runFinished(t.data));
    const int next = pickTrack(finished, m_history, m_place.block.mostInRow,
                               blockDraw(m_place.seed, BlockStream::Track, m_history.size()));
    if (next < 0)
        return false;
    swapIn(next);
    const int number = m_history.size() + 1;
    w.runJournal->setBlockTrial(number);
    // The first trial's journal opens at "I am ready"; a track that joins
    // later opens its own before its first trial sounds.
    if (!m_history.isEmpty() && !w.runJournal->isOpen())
        w.runJournal->start(w.data, m_device);
    seedRandom(blockTrialSeed(m_place.seed, 0, number));
    // The locked panel follows the track once the trial is under way: showing
    // it asks the sound server for its outputs, which the next trial's
    // samples need not wait for.
    QTimer::singleShot(0, this, [this, track = next] {
        if (m_current != track)
            return;
        w.showChoices();
        w.fillPanel();
        w.updateFileName();
    });
    return true;
}

QString BlockSession::saveRun(const QJsonObject &interleaving)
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
    DescriptionRun info = w.runDescription(true);
    info.block = blockObject(m_place.block, m_place.plan, m_place.id, m_place.index);
    info.interleaving = interleaving;
    if (!writeRunFiles(&w, path, run, info,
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
        stop();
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
    // Interleaved: the track in the window stays there; the others go.
    m_current = -1;
    m_tracks.clear();
    w.runJournal->setBlock(QJsonObject());
    w.runJournal->setBlockTrial(0);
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
        QString answeredJournal;
        for (int k = 0; k < int(m_tracks.size()); ++k) {
            if (k == m_current)
                continue;
            RunJournal &j = *m_tracks[k].journal;
            if (!m_tracks[k].data.records.isEmpty() && answeredJournal.isEmpty())
                answeredJournal = j.path();
            j.keep();
        }
        if (w.data.records.isEmpty() && !answeredJournal.isEmpty())
            QTimer::singleShot(
                0, &w, [this, answeredJournal] { offerInterruptedRun(w, answeredJournal); });
        stop();
        return;
    }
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

void BlockSession::tracksEnded()
{
    const int last = m_current;
    swapOut();
    const int n = int(m_tracks.size());
    QStringList ends, journals; // by track
    for (int k = 0; k < n; ++k) {
        ends.append(QString());
        journals.append(QString());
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
            estimateMethodResults(w.data);
            w.runJournal->markCompleted();
            // Seeded by the track's own run: the same fit whenever it is made.
            w.runAnalysis->start(w.data, w.runDescription(true).seed);
        }
        journals[k] = w.runJournal->path();
        const QString condition = m_place.block.conditions.value(m_place.plan[k].condition).name;
        if (w.data.saveDataToFile && !failed) {
            const QString path = saveRun(interleavingObject(m_tracks[k].blockTrials));
            if (path.isEmpty())
                failed = true;
            else
                w.runJournal->markSaved(QFileInfo(path).fileName());
        }
        m_tab->setRunStatus(k, failed ? BlockRunStatus::Interrupted : BlockRunStatus::Done,
                            thresholdText(w.data));
        ends[k] = condition + ": " + thresholdText(w.data);
        // Not saved, the last track stays open for "Save run…" to keep.
        if (k != last || w.data.saveDataToFile)
            w.runJournal->keep();
        swapOut();
    }
    swapIn(last);
    stop();
    if (failed) {
        // Every track's trials stay in its journal, offered as the block.
        if (w.subjectWindow)
            w.subjectWindow->closeWithoutAsking();
        const QString first = journals.value(0);
        QTimer::singleShot(0, &w, [this, first] { offerInterruptedRun(w, first); });
        return;
    }
    qDebug().noquote() << "Block" << m_place.id << "done:" << ends.join("; ");
    w.showRunEnd();
    if (w.subjectWindow)
        w.subjectWindow->showEnd(ends.join("\n"));
    if (w.data.saveDataToFile) {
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

TrackJournals BlockSession::blockJournals(const QString &folder, const QString &path,
                                          const ParsedJournal &journal)
{
    TrackJournals group{{path, journal}};
    const QJsonObject &block = journal.start.block;
    if (block.value("order").toString() != "interleaved")
        return group;
    const QString id = block.value("id").toString();
    for (const QString &other : listJournals(folder)) {
        if (QFileInfo(other) == QFileInfo(path))
            continue;
        ParsedJournal j = readJournal(other);
        if (j.ok() && j.start.block.value("id").toString() == id)
            group.append({other, j});
    }
    // In the block's order of tracks.
    std::sort(group.begin(), group.end(), [](const auto &a, const auto &b) {
        return a.second.start.block.value("index").toInt() <
               b.second.start.block.value("index").toInt();
    });
    return group;
}

bool BlockSession::resumeTracks(const TrackJournals &tracks)
{
    BlockPlace place;
    QString problem = readJournalBlock(tracks.value(0).second.start.block, place);
    std::vector<Track> rebuilt(place.plan.size());
    QVector<QVector<int>> numbers(place.plan.size());
    for (const auto &[path, j] : tracks) {
        if (!problem.isEmpty())
            break;
        const int k = j.start.block.value("index").toInt() - 1;
        if (k < 0 || k >= int(rebuilt.size()) || rebuilt[k].journal) {
            problem = "the tracks' journals do not fit together";
            break;
        }
        applyJournal(j, rebuilt[k].data);
        rebuilt[k].journal = std::make_unique<RunJournal>();
        rebuilt[k].journal->setFolder(QFileInfo(path).path());
        rebuilt[k].journal->prepareResume(path, j);
        rebuilt[k].blockTrials = j.blockTrials;
        numbers[k] = j.blockTrials;
    }
    QVector<int> history;
    if (problem.isEmpty() && !(history = interleavedHistory(numbers, &problem)).isEmpty()) {
        // The block's own settings are those its tracks were played with; a
        // track that had not begun starts afresh from its condition.
        m_panel = rebuilt[history.first()].data;
        for (int k = 0; k < int(rebuilt.size()); ++k) {
            if (rebuilt[k].journal)
                continue;
            rebuilt[k].data = conditionRunData(place.block, place.plan[k].condition, m_panel);
            rebuilt[k].journal = newTrackJournal(place, k);
        }
    } else if (problem.isEmpty()) {
        problem = "no track holds a trial";
    }
    if (!problem.isEmpty()) {
        qWarning().noquote() << "Interleaved block not resumed:" << problem;
        warningBox(&w, "The block cannot be resumed: " + problem + ".");
        return false;
    }
    m_place = place;
    m_tracks = std::move(rebuilt);
    m_history = history;
    m_current = -1;
    m_previousJournal.clear();
    m_running = true;
    m_tab->setBlock(place.block);
    m_tab->showPlan(sequenceNames(place.block, place.plan));
    for (int k = 0; k < int(m_tracks.size()); ++k)
        if (!m_tracks[k].data.records.isEmpty())
            m_tab->setRunStatus(k, BlockRunStatus::Running);
    m_device = outputDevice(m_panel.outputDevice).deviceName();
    if (!w.checkOutputDevice()) {
        stop();
        return false;
    }
    if (!startTracks())
        return false;
    w.openSubjectWindow();
    qDebug().noquote() << "Interleaved block" << place.id << "resumed after" << history.size()
                       << "trials";
    return true;
}

void BlockSession::showTrackSeries()
{
    removeTrackSeries();
    w.restoreTrend();
    w.seriesTrend->setVisible(false);
    w.seriesTrendReversals->setVisible(false);
    int most = 0;
    for (int k = 0; k < int(m_tracks.size()); ++k) {
        auto *series = new QtCharts::QLineSeries;
        series->setName(QString("%1 %2")
                            .arg(m_place.block.conditions.value(m_place.plan[k].condition).name)
                            .arg(m_place.plan[k].repetition));
        w.chartTrend->addSeries(series);
        series->attachAxis(w.axisXTrend);
        series->attachAxis(w.axisYTrend);
        m_series.push_back(series);
        const Data &d = k == m_current ? w.data : m_tracks[k].data;
        for (const Record &r : d.records) {
            const double v =
                trendValue(d.mainParameter, r.parameterValue, r.parameterValue, d.cf.value(0));
            series->append(series->count(), v);
            updateTrendRange(v, 2, &w.trendYMin, &w.trendYMax);
        }
        most = qMax(most, int(d.records.size()));
    }
    w.chartTrend->legend()->setVisible(true);
    w.showTrendAxes(most, true);
}

void BlockSession::addTrackPoint(int track)
{
    if (track < 0 || track >= int(m_series.size()) || w.data.records.isEmpty())
        return;
    // The window drew the answer on its own (hidden) series, which keeps the
    // value axis's range for every track.
    QtCharts::QLineSeries *series = m_series[track];
    series->append(series->count(), w.trendY.value(w.trendY.size() - 1));
    // The window set the trial axis for this track alone; the longest track
    // sets it, once the next trial is under way.
    QTimer::singleShot(0, this, [this] {
        int most = 0;
        for (const QtCharts::QLineSeries *s : m_series)
            most = qMax(most, s->count());
        if (!m_series.empty())
            w.showTrendAxes(most, true);
    });
}

void BlockSession::removeTrackSeries()
{
    if (m_series.empty())
        return;
    for (QtCharts::QLineSeries *s : m_series) {
        w.chartTrend->removeSeries(s);
        delete s;
    }
    m_series.clear();
    w.chartTrend->legend()->setVisible(false);
    w.seriesTrend->setVisible(true);
    w.seriesTrendReversals->setVisible(true);
}
