#include "mainwindow.h"

#include "calibrationdialog.h"
#include "geometry.h"
#include "journal.h"
#include "outputchoice.h"
#include "runstatus.h"
#include "subjectwindow.h"
#include "trialplayer.h"
#include "warning.h"
#include "windowplacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

namespace {
// Problems found by the computations reach the user as a parentless modal box.
void messageBoxWarning(const QString &title, const QString &text)
{
    QMessageBox::warning(nullptr, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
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
    , labelFileName(new QLabel("Filename"))
    , labelNoise(new QLabel("Noise"))
    , labelRamps(new QLabel("Ramps (ms)"))
    , labelLevel(new QLabel("Level"))
    , comboBoxSesType(new QComboBox)
    , comboBoxSoundType(new QComboBox)
    , comboBoxMainParameter(new QComboBox)
    , comboBoxNoise(new QComboBox)
    , lineEditCfStd(new QLineEdit("1000.00"))
    , lineEditFmStd(new QLineEdit("40.00"))
    , lineEditMdStd(new QLineEdit("0.0000"))
    , lineEditFdStd(new QLineEdit("0.0000"))
    , lineEditDurStd(new QLineEdit("600.00"))
    , lineEditCfDev(new QLineEdit("1000.00"))
    , lineEditFmDev(new QLineEdit("40.00"))
    , lineEditMdDev(new QLineEdit("0.0000"))
    , lineEditFdDev(new QLineEdit("0.2000"))
    , lineEditDurDev(new QLineEdit("600.00"))
    , lineEditNReversals(new QLineEdit("14"))
    , lineEditNReversalsToCalc(new QLineEdit("8"))
    , lineEditSilentInterval(new QLineEdit("1000.00"))
    , lineEditFs(new QLineEdit("40000"))
    , lineEditSubCode(new QLineEdit("SUB001"))
    , lineEditSesNum(new QLineEdit("1"))
    , desktopPath(defaultResultsFolder())
    , lineEditFilePath(new QLineEdit(desktopPath))
    , lineEditFileName(new QLineEdit("SUB001.dat"))
    , lineEditRamps(new QLineEdit("0.00"))
    , lineEditLevel(new QLineEdit("0.00"))
    , pushButtonView(new QPushButton("View"))
    , pushButtonGo(new QPushButton("Go"))
    , pushButtonQuit(new QPushButton("Quit"))
    , checkBoxSaveData(new QCheckBox("Save data to file"))
    , checkBoxResetMdFd(new QCheckBox("Reset md/fd"))
    , hBoxLayoutButtons(new QHBoxLayout)
    , hBoxLayoutFilePath(new QHBoxLayout)
    , hBoxLayoutFileName(new QHBoxLayout)
    , gridLayoutParameters(new QGridLayout)
    , gridLayoutCharts(new QGridLayout)
    , gridLayoutMain(new QGridLayout)
    , centralWidget(new QWidget)
    , tabWidgetSide(new QTabWidget)
    , pageCharts(new QWidget)
    , pageOptions(new QWidget)
    , vBoxLayoutExtras(new QVBoxLayout)
    , groupBoxSound(new QGroupBox("Sound"))
    , gridLayoutSound(new QGridLayout)
    , groupBoxListener(new QGroupBox("Listener"))
    , gridLayoutListener(new QGridLayout)
    , groupBoxSessions(new QGroupBox("Settings and runs"))
    , gridLayoutSessions(new QGridLayout)
    , labelOutput(new QLabel("Output"))
    , comboBoxOutput(new OutputComboBox)
    , labelEar(new QLabel("Ear"))
    , comboBoxEar(new QComboBox)
    , labelFeedback(new QLabel("Feedback"))
    , comboBoxFeedback(new QComboBox)
    , labelListenerScreen(new QLabel("Listener screen"))
    , comboBoxListenerScreen(new ScreenComboBox)
    , checkBoxFullScreen(new QCheckBox("Full screen"))
    , checkBoxShowResult(new QCheckBox("Show the result to the listener"))
    , runStatus(new RunStatus)
{
    journalDir = journalFolder();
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

    setupGUIMainWindow();
    initParameters();
    genWav();
    displayWav();
    genFFT();
    displayFFT();
    displayTrend();
    panelDefaults = panelState();
}

MainWindow::~MainWindow()
{
    // Sound goes first, while this window is whole. An output's destructor
    // may run pending events, which can delete another player meanwhile.
    QList<QPointer<TrialPlayer>> players;
    for (TrialPlayer *p : findChildren<TrialPlayer *>(QString(), Qt::FindDirectChildrenOnly))
        players.append(p);
    trialPlayer = nullptr;
    for (const QPointer<TrialPlayer> &p : qAsConst(players)) {
        if (!p)
            continue;
        disconnect(p, nullptr, this, nullptr);
        delete p.data();
    }

    // Charts first. A view owns its chart, and a chart owns the series and
    // axes added to it, so deleting the views releases all chart objects.
    auto release = [](auto *&p) {
        delete p;
        p = nullptr;
    };
    release(chartViewWavStd);
    release(chartViewWavDev);
    release(chartViewFFTStd);
    release(chartViewFFTDev);
    release(chartViewTrend);
    chartWavStd = chartWavDev = chartFFTStd = chartFFTDev = chartTrend = nullptr;
    seriesWavStd = seriesWavDev = seriesFFTStd = seriesFFTDev = seriesTrend = nullptr;
    axisXWavStd = axisYWavStd = axisXWavDev = axisYWavDev = nullptr;
    axisXFFTStd = axisYFFTStd = axisXFFTDev = axisYFFTDev = nullptr;
    axisXTrend = axisYTrend = nullptr;

    release(feedbackTimer);
    release(reactionTimer);

    release(labelSesType);
    release(labelSoundType);
    release(labelMainParameter);
    release(labelStd);
    release(labelDev);
    release(labelCf);
    release(labelFm);
    release(labelMd);
    release(labelFd);
    release(labelDur);
    release(labelNReversals);
    release(labelNReversalsToCalc);
    release(labelSilentInterval);
    release(labelFs);
    release(labelSubCode);
    release(labelSesNum);
    release(labelFilePath);
    release(labelFileName);
    release(labelNoise);
    release(labelRamps);
    release(labelLevel);
    release(comboBoxSesType);
    release(comboBoxSoundType);
    release(comboBoxMainParameter);
    release(comboBoxNoise);
    release(lineEditCfStd);
    release(lineEditFmStd);
    release(lineEditMdStd);
    release(lineEditFdStd);
    release(lineEditDurStd);
    release(lineEditCfDev);
    release(lineEditFmDev);
    release(lineEditMdDev);
    release(lineEditFdDev);
    release(lineEditDurDev);
    release(lineEditNReversals);
    release(lineEditNReversalsToCalc);
    release(lineEditSilentInterval);
    release(lineEditFs);
    release(lineEditSubCode);
    release(lineEditSesNum);
    release(lineEditFilePath);
    release(lineEditFileName);
    release(lineEditRamps);
    release(lineEditLevel);
    release(pushButtonView);
    release(pushButtonGo);
    release(pushButtonQuit);
    release(checkBoxSaveData);
    release(checkBoxResetMdFd);
    release(hBoxLayoutButtons);
    release(hBoxLayoutFilePath);
    release(hBoxLayoutFileName);
    release(gridLayoutParameters);
    release(gridLayoutMain);
    release(labelOutput);
    release(comboBoxOutput);
    release(labelEar);
    release(comboBoxEar);
    release(calibrationDialog);
    release(labelCalibration);
    release(pushButtonCalibrate);
    release(labelCalibrationState);
    release(labelLevelApplied);
    release(labelLevelDbFs);
    release(comboBoxLevelUnit);
    release(labelFeedback);
    release(comboBoxFeedback);
    release(labelListenerScreen);
    release(comboBoxListenerScreen);
    release(checkBoxFullScreen);
    release(checkBoxShowResult);
    // The group boxes own their grids, the pages their layouts and the tab
    // widget its pages.
    release(groupBoxSound);
    release(groupBoxListener);
    release(groupBoxSessions);
    gridLayoutSound = gridLayoutListener = gridLayoutSessions = nullptr;
    vBoxLayoutExtras = nullptr;
    gridLayoutCharts = nullptr;
    release(tabWidgetSide);
    pageCharts = pageOptions = nullptr;
    release(centralWidget);
}

void MainWindow::setupGUIMainWindow()
{
    centerAndResizeMainWindow(centerWindow, windowWidthFactor, windowHeightFactor);
    setWindowTitle("Ondrel Lab | Frequency Discrimination and Modulation Detection (v062) | "
                   "Main Window");

    QGridLayout *g = gridLayoutParameters;
    g->addWidget(labelSesType, 0, 0);
    g->addWidget(comboBoxSesType, 0, 1, 1, 2);
    g->addWidget(labelSoundType, 1, 0);
    g->addWidget(comboBoxSoundType, 1, 1, 1, 2);
    g->addWidget(labelMainParameter, 2, 0);
    g->addWidget(comboBoxMainParameter, 2, 1, 1, 2);
    g->addWidget(labelStd, 3, 1);
    g->addWidget(labelDev, 3, 2);
    const QList<QPair<QLabel *, QPair<QLineEdit *, QLineEdit *>>> pairRows = {
        {labelCf, {lineEditCfStd, lineEditCfDev}},    {labelFm, {lineEditFmStd, lineEditFmDev}},
        {labelMd, {lineEditMdStd, lineEditMdDev}},    {labelFd, {lineEditFdStd, lineEditFdDev}},
        {labelDur, {lineEditDurStd, lineEditDurDev}},
    };
    int row = 4;
    for (const auto &r : pairRows) {
        g->addWidget(r.first, row, 0);
        g->addWidget(r.second.first, row, 1);
        g->addWidget(r.second.second, row, 2);
        ++row;
    }
    g->addWidget(labelNReversals, 9, 0);
    g->addWidget(lineEditNReversals, 9, 1);
    g->addWidget(labelNReversalsToCalc, 10, 0);
    g->addWidget(lineEditNReversalsToCalc, 10, 1);
    g->addWidget(labelSilentInterval, 11, 0);
    g->addWidget(lineEditSilentInterval, 11, 1);
    hBoxLayoutButtons->addWidget(pushButtonView);
    hBoxLayoutButtons->addWidget(pushButtonGo);
    hBoxLayoutButtons->addWidget(pushButtonQuit);
    g->addLayout(hBoxLayoutButtons, 12, 0, 1, 3);
    g->addWidget(labelFs, 13, 0);
    g->addWidget(lineEditFs, 13, 1);
    g->addWidget(checkBoxSaveData, 13, 2);
    g->addWidget(labelSubCode, 14, 0);
    g->addWidget(lineEditSubCode, 14, 1);
    g->addWidget(checkBoxResetMdFd, 14, 2);
    g->addWidget(labelSesNum, 15, 0);
    g->addWidget(lineEditSesNum, 15, 1, 1, 2);
    hBoxLayoutFilePath->addWidget(labelFilePath);
    hBoxLayoutFilePath->addWidget(lineEditFilePath);
    g->addLayout(hBoxLayoutFilePath, 16, 0, 1, 3);
    hBoxLayoutFileName->addWidget(labelFileName);
    hBoxLayoutFileName->addWidget(lineEditFileName);
    g->addLayout(hBoxLayoutFileName, 17, 0, 1, 3);
    g->addWidget(labelNoise, 18, 0);
    g->addWidget(comboBoxNoise, 18, 1, 1, 2);
    g->addWidget(labelRamps, 19, 0);
    g->addWidget(lineEditRamps, 19, 1);
    g->addWidget(labelLevel, 20, 0);
    g->addWidget(lineEditLevel, 20, 1);

    // Rows beyond the run's own are on a tab of their own beside the charts,
    // so that the run's rows keep their places and every row shows whole on
    // a laptop screen; a further column would not fit its width.
    gridLayoutSound->addWidget(labelOutput, 0, 0);
    gridLayoutSound->addWidget(comboBoxOutput, 0, 1, 1, 2);
    gridLayoutSound->addWidget(labelEar, 1, 0);
    gridLayoutSound->addWidget(comboBoxEar, 1, 1, 1, 2);
    comboBoxEar->addItems(earNames());
    comboBoxOutput->setObjectName("comboBoxOutput");
    comboBoxEar->setObjectName("comboBoxEar");
    setupCalibrationRows();
    gridLayoutListener->addWidget(labelFeedback, 0, 0);
    gridLayoutListener->addWidget(comboBoxFeedback, 0, 1, 1, 2);
    gridLayoutListener->addWidget(labelListenerScreen, 1, 0);
    gridLayoutListener->addWidget(comboBoxListenerScreen, 1, 1, 1, 2);
    gridLayoutListener->addWidget(checkBoxFullScreen, 2, 1, 1, 2);
    gridLayoutListener->addWidget(checkBoxShowResult, 3, 1, 1, 2);
    checkBoxShowResult->setChecked(true);
    checkBoxShowResult->setObjectName("checkBoxShowResult");
    comboBoxFeedback->addItems(data.feedbackModes);
    comboBoxFeedback->setObjectName("comboBoxFeedback");
    comboBoxListenerScreen->setObjectName("comboBoxListenerScreen");
    checkBoxFullScreen->setObjectName("checkBoxFullScreen");
    groupBoxSound->setLayout(gridLayoutSound);
    groupBoxListener->setLayout(gridLayoutListener);
    groupBoxSessions->setLayout(gridLayoutSessions);
    setupSessionRows();
    for (QGroupBox *b : {groupBoxSound, groupBoxListener, groupBoxSessions})
        vBoxLayoutExtras->addWidget(b);
    vBoxLayoutExtras->addStretch(1);
    pageOptions->setLayout(vBoxLayoutExtras);
    pageCharts->setLayout(gridLayoutCharts);
    gridLayoutCharts->setContentsMargins(0, 0, 0, 0);
    tabWidgetSide->addTab(pageCharts, "Charts");
    tabWidgetSide->addTab(pageOptions, "Options");
    tabWidgetSide->setDocumentMode(true);

    gridLayoutMain->addLayout(gridLayoutParameters, 0, 0);
    // The run's line stays in sight whichever tab is shown.
    auto *side = new QVBoxLayout;
    side->addWidget(tabWidgetSide, 1);
    side->addWidget(runStatus);
    gridLayoutMain->addLayout(side, 0, 1);
    centralWidget->setLayout(gridLayoutMain);
    setCentralWidget(centralWidget);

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
    connect(subjectWindow, SIGNAL(subjectResponded(int)), this, SLOT(updateMainwindow(int)));
    connect(subjectWindow, SIGNAL(subjectWindowClosed()), this, SLOT(refreshMainWindow()));
    connect(this, SIGNAL(soundPlaying(int)), subjectWindow, SLOT(updateSubjectWindow(int)));
    connect(this, SIGNAL(doneDataCollection(qreal, qreal, qint32, qreal)), subjectWindow,
            SLOT(finishExperiment(qreal, qreal, qint32, qreal)));
    connect(this, SIGNAL(presentationFailed()), subjectWindow, SLOT(awaitReady()));
    connect(this, SIGNAL(answerFeedback(int, int)), subjectWindow, SLOT(showFeedback(int, int)));
    connect(subjectWindow, &SubjectWindow::closeRequested, this, &MainWindow::listenerAsksToClose);
    subjectWindow->setShowResult(data.showResult);
    saveWhenListenerCloses = false;
    runState = RunState::AwaitingReady;
    replayTrial = false;
    // A child of a disabled window starts disabled; a window can be enabled on
    // its own, so the listener can answer while this window is locked.
    subjectWindow->setEnabled(true);
    placeListenerWindow(subjectWindow, data.listenerScreen, data.fullScreen);
}

void MainWindow::refreshMainWindow()
{
    // The listener may close the window in the middle of a trial.
    stopPlayback();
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
    // What was answered of an unfinished run is offered at once; a run with
    // no answer leaves nothing to recover.
    const QString path = journal ? journal->path() : QString();
    const bool answered = !data.records.isEmpty();
    closeJournal(!answered);
    if (answered && !path.isEmpty())
        QTimer::singleShot(0, this, [this, path] { offerInterruptedRun(path); });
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
    closeJournal(false);
    disconnect(subjectWindow, nullptr, this, nullptr);
    disconnect(this, nullptr, subjectWindow, nullptr);
    subjectWindow->closeWithoutAsking();
    event->accept();
}
