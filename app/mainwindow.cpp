#include "mainwindow.h"

#include "audiobytes.h"
#include "blocksession.h"
#include "blocktab.h"
#include "chartdata.h"
#include "geometry.h"
#include "interruptedrun.h"
#include "journal.h"
#include "listeneroptions.h"
#include "outputchoice.h"
#include "panelcheck.h"
#include "playbackchecker.h"
#include "rememberedpanel.h"
#include "runanalysis.h"
#include "runjournal.h"
#include "runstatus.h"
#include "sessionoptions.h"
#include "soundoptions.h"
#include "subjectwindow.h"
#include "taskoptions.h"
#include "toolkit.h"
#include "trackoptions.h"
#include "trialplayer.h"
#include "trialsound.h"
#include "warning.h"
#include "windowplacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <iterator>
#include <utility>

namespace {
// Problems found by the computations reach the user as a parentless modal box.
void messageBoxWarning(const QString &title, const QString &text)
{
    QMessageBox::warning(nullptr, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

// The remembered panel finds its controls by their names.
template <class Control> Control *named(Control *control, const char *name)
{
    control->setObjectName(name);
    return control;
}
} // namespace

// Long but flat: the list makes every panel widget with its text, one a line.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , desktopPath(defaultResultsFolder())
    , labelNoise(new QLabel("Noise"))
    , labelFileName(new QLabel("Filename"))
    , labelLevel(new QLabel("Level"))
    , comboBoxSesType(named(new QComboBox, "comboBoxSesType"))
    , comboBoxSoundType(named(new QComboBox, "comboBoxSoundType"))
    , comboBoxMainParameter(named(new QComboBox, "comboBoxMainParameter"))
    , comboBoxNoise(named(new QComboBox, "comboBoxNoise"))
    , lineEditCfStd(named(new QLineEdit("1000.00"), "lineEditCfStd"))
    , lineEditFmStd(named(new QLineEdit("40.00"), "lineEditFmStd"))
    , lineEditMdStd(named(new QLineEdit("0.0000"), "lineEditMdStd"))
    , lineEditFdStd(named(new QLineEdit("0.0000"), "lineEditFdStd"))
    , lineEditDurStd(named(new QLineEdit("600.00"), "lineEditDurStd"))
    , lineEditCfDev(named(new QLineEdit("1000.00"), "lineEditCfDev"))
    , lineEditFmDev(named(new QLineEdit("40.00"), "lineEditFmDev"))
    , lineEditMdDev(named(new QLineEdit("0.0000"), "lineEditMdDev"))
    , lineEditFdDev(named(new QLineEdit("0.2000"), "lineEditFdDev"))
    , lineEditDurDev(named(new QLineEdit("600.00"), "lineEditDurDev"))
    , lineEditNReversals(named(new QLineEdit("14"), "lineEditNReversals"))
    , lineEditNReversalsToCalc(named(new QLineEdit("8"), "lineEditNReversalsToCalc"))
    , lineEditSilentInterval(named(new QLineEdit("1000.00"), "lineEditSilentInterval"))
    , lineEditFs(named(new QLineEdit("40000"), "lineEditFs"))
    , lineEditSubCode(named(new QLineEdit("SUB001"), "lineEditSubCode"))
    , lineEditSesNum(named(new QLineEdit("1"), "lineEditSesNum"))
    , lineEditFilePath(named(new QLineEdit(desktopPath), "lineEditFilePath"))
    , lineEditFileName(named(new QLineEdit("SUB001.dat"), "lineEditFileName"))
    , lineEditRamps(named(new QLineEdit("0.00"), "lineEditRamps"))
    , lineEditLevel(named(new QLineEdit("0.00"), "lineEditLevel"))
    , pushButtonView(new QPushButton("View"))
    , pushButtonGo(new QPushButton("Go"))
    , checkBoxSaveData(named(new QCheckBox("Save data to file"), "checkBoxSaveData"))
    , checkBoxResetMdFd(named(new QCheckBox("Reset md/fd"), "checkBoxResetMdFd"))
    , gridLayoutParameters(new QGridLayout)
    , gridLayoutCharts(new QGridLayout)
    , centralWidget(new QWidget)
    , labelSesType(new QLabel("Session type"))
    , labelSoundType(new QLabel("Sound type"))
    , labelMainParameter(new QLabel("Main parameter"))
    , labelStd(new QLabel("Standard"))
    , labelDev(new QLabel("Deviant"))
    , labelCf(new QLabel("Carrier frequency (Hz)"))
    , labelFm(new QLabel("Modulation frequency (Hz)"))
    , labelMd(new QLabel("Modulation depth (%)"))
    , labelFd(new QLabel("Frequency difference (Hz)"))
    , labelDur(new QLabel("Duration (ms)"))
    , labelNReversals(new QLabel("Number of reversals"))
    , labelNReversalsToCalc(new QLabel("Reversals to calculate"))
    , labelSilentInterval(new QLabel("Silent interval (ms)"))
    , labelFs(new QLabel("Sampling rate"))
    , labelSubCode(new QLabel("Subject code"))
    , labelSesNum(new QLabel("Session"))
    , labelFilePath(new QLabel("Filepath"))
    , labelRamps(new QLabel("Ramps (ms)"))
    , pushButtonQuit(new QPushButton("Quit"))
    , hBoxLayoutButtons(new QHBoxLayout)
    , hBoxLayoutFilePath(new QHBoxLayout)
    , hBoxLayoutFileName(new QHBoxLayout)
    , gridLayoutMain(new QGridLayout)
    , tabWidgetSide(new QTabWidget)
    , pageOptions(new QWidget)
    , soundOptions(new SoundOptions)
    , listenerOptions(new ListenerOptions(Data().feedbackModes))
    , trackOptions(new TrackOptions)
    , taskOptions(new TaskOptions)
    , sessionOptions(new SessionOptions)
    , pageCharts(new QWidget)
    , runStatus(new RunStatus)
    , runAnalysis(new RunAnalysis(this))
{
    runJournal = std::make_unique<RunJournal>();
    trialSound = new TrialSound(this);
    playbackChecker = new PlaybackChecker(this);
    connect(playbackChecker, &PlaybackChecker::trialChecked, this, &MainWindow::playbackChecked);
    connect(runAnalysis, &RunAnalysis::ready, this,
            [this] { runStatus->showAnalysis(runAnalysis->summary()); });
    setWarningHandler(messageBoxWarning);
    qRegisterMetaType<QAudio::State>("QAudio::State");

    connect(pushButtonView, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonView_clicked()));
    connect(pushButtonGo, SIGNAL(clicked(bool)), this, SLOT(on_pushButtonGo_clicked()));
    connect(pushButtonQuit, SIGNAL(clicked(bool)), this, SLOT(close()));
    connect(comboBoxSesType, SIGNAL(currentIndexChanged(int)), this,
            SLOT(on_comboBoxSesType_currentIndexChanged(int)));
    connect(comboBoxSoundType, SIGNAL(currentIndexChanged(int)), this,
            SLOT(on_comboBoxSoundType_currentIndexChanged(int)));
    connect(comboBoxMainParameter, SIGNAL(currentIndexChanged(int)), this,
            SLOT(on_comboBoxMainParameter_currentIndexChanged(int)));
    connect(lineEditSubCode, SIGNAL(textChanged(QString)), this,
            SLOT(on_lineEditSubCode_textChanged(QString)));
    connect(lineEditSesNum, SIGNAL(textChanged(QString)), this,
            SLOT(on_lineEditSesNum_textChanged(QString)));
    connect(trialSound, &TrialSound::intervalStarted, this, [this](int number) {
        // A trial started during the feedback sounds before its timer has
        // run out (a period shorter than the answer's way to the program):
        // the feedback is over.
        if (runState == RunState::Scoring && feedbackTimer && feedbackTimer->isActive()) {
            feedbackTimer->stop();
            nextAfterAnswer();
        }
        intervalIndex = number;
        emit soundPlaying(number);
    });
    connect(trialSound, &TrialSound::finished, this, &MainWindow::endPresentation);
    connect(trialSound, &TrialSound::failed, this, [this] { failTrial(); });
    // A lead learnt while the answer is awaited still counts for its
    // reaction time; one learnt while the trial plays is in its end already.
    connect(trialSound, &TrialSound::leadChanged, this, [this](qint64 deltaNs) {
        if (runState == RunState::AwaitingAnswer)
            responseClock.moveSoundEnd(deltaNs);
    });

    setupGUIMainWindow();
    initParameters();
    genWav();
    displayWav();
    genFFT();
    displayFFT();
    displayTrend();
    rememberedPanel->keepDefaults();
}

MainWindow::~MainWindow()
{
    // Sound goes first, while this window is whole; Qt's parent-child tree
    // deletes the rest.
    delete trialSound;
    trialSound = nullptr;
    delete playbackChecker;
    playbackChecker = nullptr;
    delete reactionTimer;
    reactionTimer = nullptr;
}

void MainWindow::setupGUIMainWindow()
{
    centerAndResizeMainWindow(centerWindow, windowWidthFactor, windowHeightFactor);
    setWindowTitle("Ondrel Lab | Frequency Discrimination and Modulation Detection (v062) | "
                   "Main Window");

    layOutPanel();

    // Rows beyond the run's own are on a tab of their own beside the charts,
    // so that the run's rows keep their places and every row shows whole on
    // a laptop screen; a further column would not fit its width.
    // The tab scrolls where a small screen cannot show all its groups.
    auto *optionsContent = new QWidget;
    auto *extras = new QVBoxLayout(optionsContent);
    auto *optionsScroll = new QScrollArea;
    optionsScroll->setWidget(optionsContent);
    optionsScroll->setWidgetResizable(true);
    optionsScroll->setFrameShape(QFrame::NoFrame);
    auto *optionsPage = new QVBoxLayout(pageOptions);
    optionsPage->setContentsMargins(0, 0, 0, 0);
    optionsPage->addWidget(optionsScroll);
    extras->addWidget(soundOptions);
    extras->addWidget(listenerOptions);
    extras->addWidget(taskOptions);
    extras->addWidget(trackOptions);
    extras->addWidget(sessionOptions);
    extras->addStretch(1);
    // Only up and down: every row keeps its whole width.
    optionsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    optionsScroll->setMinimumWidth(optionsContent->minimumSizeHint().width() +
                                   optionsScroll->verticalScrollBar()->sizeHint().width());
    connectOptions();
    pageCharts->setLayout(gridLayoutCharts);
    gridLayoutCharts->setContentsMargins(0, 0, 0, 0);
    tabWidgetSide->addTab(pageCharts, "Charts");
    tabWidgetSide->addTab(pageOptions, "Options");
    blockSession = new BlockSession(*this, this);
    tabWidgetSide->addTab(blockSession->tab(), "Block");
    tabWidgetSide->setDocumentMode(true);

    gridLayoutMain->addLayout(gridLayoutParameters, 0, 0);
    // The run's line stays in sight whichever tab is shown.
    auto *side = new QVBoxLayout;
    side->addWidget(tabWidgetSide, 1);
    side->addWidget(runStatus);
    gridLayoutMain->addLayout(side, 0, 1);
    centralWidget->setLayout(gridLayoutMain);
    setCentralWidget(centralWidget);

    QGridLayout *g = gridLayoutParameters;
    labelStd->setAlignment(Qt::AlignHCenter);
    labelDev->setAlignment(Qt::AlignHCenter);
    for (QLineEdit *e :
         {lineEditCfStd, lineEditCfDev, lineEditFmStd, lineEditFmDev, lineEditMdStd, lineEditMdDev,
          lineEditFdStd, lineEditFdDev, lineEditDurStd, lineEditDurDev, lineEditNReversals,
          lineEditNReversalsToCalc, lineEditSilentInterval, lineEditRamps, lineEditLevel})
        e->setAlignment(Qt::AlignHCenter);
    for (QLabel *l : {labelStd, labelDev}) {
        l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        l->setMinimumWidth(100);
    }
    // Twenty-one rows must fit the window on a 1366 x 768 laptop screen also
    // with a 12-pt desktop font; the style's 6-px row spacing would push the
    // last rows out of it.
    g->setVerticalSpacing(3);
    // The rows' own layouts would now fall back to no spacing at all.
    for (QHBoxLayout *h : {hBoxLayoutButtons, hBoxLayoutFilePath, hBoxLayoutFileName})
        h->setSpacing(g->horizontalSpacing());
    gridLayoutMain->setColumnStretch(0, 1);
    gridLayoutMain->setColumnStretch(1, 2);
}

void MainWindow::layOutPanel()
{
    for (QPushButton *b : {pushButtonView, pushButtonGo, pushButtonQuit})
        hBoxLayoutButtons->addWidget(b);
    hBoxLayoutFilePath->addWidget(labelFilePath);
    hBoxLayoutFilePath->addWidget(lineEditFilePath);
    hBoxLayoutFileName->addWidget(labelFileName);
    hBoxLayoutFileName->addWidget(lineEditFileName);
    // Row by row: a label, then one control (over both columns when wide) or
    // two; or a layout across the row.
    struct Row
    {
        QWidget *label;
        QWidget *first;
        QWidget *second;
        bool wide;
        QLayout *across;
    };
    const Row rows[] = {
        {labelSesType, comboBoxSesType, nullptr, true, nullptr},
        {labelSoundType, comboBoxSoundType, nullptr, true, nullptr},
        {labelMainParameter, comboBoxMainParameter, nullptr, true, nullptr},
        {nullptr, labelStd, labelDev, false, nullptr},
        {labelCf, lineEditCfStd, lineEditCfDev, false, nullptr},
        {labelFm, lineEditFmStd, lineEditFmDev, false, nullptr},
        {labelMd, lineEditMdStd, lineEditMdDev, false, nullptr},
        {labelFd, lineEditFdStd, lineEditFdDev, false, nullptr},
        {labelDur, lineEditDurStd, lineEditDurDev, false, nullptr},
        {labelNReversals, lineEditNReversals, nullptr, false, nullptr},
        {labelNReversalsToCalc, lineEditNReversalsToCalc, nullptr, false, nullptr},
        {labelSilentInterval, lineEditSilentInterval, nullptr, false, nullptr},
        {nullptr, nullptr, nullptr, false, hBoxLayoutButtons},
        {labelFs, lineEditFs, checkBoxSaveData, false, nullptr},
        {labelSubCode, lineEditSubCode, checkBoxResetMdFd, false, nullptr},
        {labelSesNum, lineEditSesNum, nullptr, true, nullptr},
        {nullptr, nullptr, nullptr, false, hBoxLayoutFilePath},
        {nullptr, nullptr, nullptr, false, hBoxLayoutFileName},
        {labelNoise, comboBoxNoise, nullptr, true, nullptr},
        {labelRamps, lineEditRamps, nullptr, false, nullptr},
        {labelLevel, lineEditLevel, soundOptions->comboBoxLevelUnit, false, nullptr},
    };
    QGridLayout *g = gridLayoutParameters;
    for (int r = 0; r < int(std::size(rows)); ++r) {
        const Row &row = rows[r];
        if (row.across) {
            g->addLayout(row.across, r, 0, 1, 3);
            continue;
        }
        if (row.label)
            g->addWidget(row.label, r, 0);
        g->addWidget(row.first, r, 1, 1, row.wide ? 2 : 1);
        if (row.second)
            g->addWidget(row.second, r, 2);
    }
}

void MainWindow::connectOptions()
{
    soundOptions->setToneRate([this] {
        // The tone is played at the rate the panel shows, read or not.
        const double typed = lineEditFs->text().toDouble();
        return sampleRateHz(typed >= PanelLimits::fsMin && typed <= PanelLimits::fsMax ? typed
                                                                                       : data.fs);
    });
    connect(soundOptions, &SoundOptions::levelUnitChanged, this, [this](int unit) {
        // The field still shows the level in the unit left; the standard as
        // last built, before its level, sets the chain's conversion.
        bool typed = false;
        const double shown = lineEditLevel->text().toDouble(&typed);
        const double rmsAt0dBFs = rms(wavStd) / std::pow(10.0, data.levelDbFs / 20.0);
        const QString level = soundOptions->levelText(
            unit, typed ? shown : std::nan(""), std::isfinite(rmsAt0dBFs) ? rmsAt0dBFs : 0.0, data);
        if (!level.isEmpty())
            lineEditLevel->setText(level);
        soundOptions->showAppliedLevel(data.levelDbFs);
    });
    soundOptions->showAppliedLevel(data.levelDbFs);

    sessionOptions->folder = [this] { return lineEditFilePath->text(); };
    sessionOptions->readPanel = [this]() -> std::optional<Data> {
        if (!getParameters())
            return std::nullopt;
        return data;
    };
    sessionOptions->shownSettings = [this] {
        Data shown = data;
        // Not in a settings file: they stay as the panel shows them.
        shown.filePath = lineEditFilePath->text();
        shown.saveDataToFile = checkBoxSaveData->isChecked();
        return shown;
    };
    connect(sessionOptions, &SessionOptions::settingsLoaded, this, &MainWindow::showSettings);

    // The file name follows the naming fields; it is never typed. The chart
    // area's choices (the trend's axis) are remembered with the panel.
    rememberedPanel = new RememberedPanel(gridLayoutParameters, {pageOptions, pageCharts},
                                          {lineEditFileName}, this);
    rememberedPanel->showWithReactions(QList<QWidget *>{
        soundOptions->comboBoxOutput, soundOptions->comboBoxEar, listenerOptions->comboBoxFeedback,
        listenerOptions->comboBoxListenerScreen});
    rememberedPanel->afterShow = [this] {
        data.sesType = comboBoxSesType->currentIndex();
        data.soundType = comboBoxSoundType->currentIndex();
        data.mainParameter = comboBoxMainParameter->currentIndex();
        enableNoiseRow();
        trackOptions->showMethodFields();
        // A remembered task names its own axis before the first "View".
        if (axisYTrend)
            axisYTrend->setTitleText(trendAxisTitle(data.mainParameter, axisYTrend->titleText()));
        updateFileName();
    };
    rememberedPanel->problem = [this] { return panelProblem(); };
    rememberedPanel->changed = [this] { panelChanged(); };
    connect(sessionOptions, &SessionOptions::defaultsRequested, rememberedPanel,
            &RememberedPanel::reset);
}

void MainWindow::centerAndResizeMainWindow(bool center, double widthFactor, double heightFactor)
{
    QSize available(800, 600);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        available = screen->availableSize();
    setGeometry(windowGeometry(available, center, widthFactor, heightFactor, pos()));
}

void MainWindow::on_pushButtonView_clicked()
{
    if (!getParameters())
        return;
    pushButtonGo->setEnabled(true);
    genWav();
    displayWav();
    genFFT();
    displayFFT();
    resetTrend();
    displayTrend();
    runStatus->showProgress(QString());
    runStatus->showAnalysis(QString());
    // What would be clipped is shown but cannot be run.
    if (!checkStimuliFit())
        pushButtonGo->setEnabled(false);
}

void MainWindow::on_pushButtonGo_clicked()
{
    // Refused input leaves the window as it was and opens no listener window.
    if (!getParameters() || !checkOutputDevice())
        return;
    // The run plays what the panel says now, also when it changed after
    // "View"; the charts show it.
    rebuildStimuli();
    if (!checkStimuliFit())
        return;
    // Recorded from here, so that the recording is under way and steady by
    // the first trial.
    startPlaybackCheck();
    openSubjectWindow();
}

void MainWindow::openSubjectWindow()
{
    pushButtonGo->setEnabled(false);
    pushButtonView->setEnabled(true);
    setEnabled(false);
    // Only the newest listener window may answer; older ones stay hidden.
    if (subjectWindow) {
        disconnect(subjectWindow, nullptr, this, nullptr);
        disconnect(this, nullptr, subjectWindow, nullptr);
    }
    subjectWindow = new SubjectWindow(this);
    connect(subjectWindow, &SubjectWindow::responseTimed, this,
            [this](qint64 ns) { responseClock.noteResponse(ns); });
    connect(subjectWindow, SIGNAL(subjectResponded(int)), this, SLOT(updateMainwindow(int)));
    connect(subjectWindow, SIGNAL(subjectWindowClosed()), this, SLOT(refreshMainWindow()));
    connect(this, SIGNAL(soundPlaying(int)), subjectWindow, SLOT(updateSubjectWindow(int)));
    connect(this, SIGNAL(doneDataCollection(qreal, qreal, qint32, qreal)), subjectWindow,
            SLOT(finishExperiment(qreal, qreal, qint32, qreal)));
    connect(this, SIGNAL(presentationFailed()), subjectWindow, SLOT(awaitReady()));
    connect(this, SIGNAL(answerFeedback(int, int)), subjectWindow, SLOT(showFeedback(int, int)));
    connect(subjectWindow, &SubjectWindow::closeRequested, this, &MainWindow::listenerAsksToClose);
    subjectWindow->setShowResult(data.showResult);
    subjectWindow->setInstructions(data.instructions);
    subjectWindow->setIntervalLayout(data.intervals);
    saveWhenListenerCloses = false;
    runState = RunState::AwaitingReady;
    replayTrial = false;
    trialAhead.reset();
    // A child of a disabled window starts disabled; a window can be enabled on
    // its own, so the listener can answer while this window is locked.
    subjectWindow->setEnabled(true);
    placeListenerWindow(subjectWindow, data.listenerScreen, data.fullScreen);
}

void MainWindow::refreshMainWindow()
{
    // The listener may close the window in the middle of a trial.
    stopPlayback();
    playbackChecker->stopRun();
    const bool interrupted = runState != RunState::Finished && runState != RunState::Idle;
    runState = RunState::Idle;
    replayTrial = false;
    setEnabled(true);
    pushButtonView->setEnabled(true);
    pushButtonGo->setEnabled(false);
    if (!interrupted) {
        // The finished run's save dialog, now that the listener's keys can
        // no longer reach it.
        if (std::exchange(saveWhenListenerCloses, false))
            QTimer::singleShot(0, this, &MainWindow::saveFinishedRun);
        return;
    }
    blockSession->stopped();
    // What was answered of an unfinished run is offered at once; a run with
    // no answer leaves nothing to recover.
    const QString path = runJournal->path();
    const bool answered = !data.records.isEmpty();
    if (answered)
        runJournal->keep();
    else
        runJournal->remove();
    if (answered && !path.isEmpty())
        QTimer::singleShot(0, this, [this, path] { offerInterruptedRun(*this, path); });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    const bool listenerOpen = subjectWindow && subjectWindow->isVisible();
    if (runState == RunState::Idle || !listenerOpen) {
        if (runStatus->hasUnsaved())
            qWarning() << "Quitting with an unsaved run: its journal is offered at the next start";
        event->accept();
        return;
    }
    const auto answer = QMessageBox::question(
        this, "Quit", "A run is under way. Quit and keep it as an interrupted run?",
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    qWarning() << "Quit during the run:" << data.records.size()
               << "answered trials kept in the journal";
    stopPlayback();
    runState = RunState::Idle;
    saveWhenListenerCloses = false;
    // Kept for the next start's "Interrupted run" box, whatever the run's state.
    runJournal->keep();
    disconnect(subjectWindow, nullptr, this, nullptr);
    disconnect(this, nullptr, subjectWindow, nullptr);
    subjectWindow->closeWithoutAsking();
    event->accept();
}
