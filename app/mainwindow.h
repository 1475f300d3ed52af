#pragma once

#include "blockwindow.h"
#include "data.h"
#include "panelmemory.h"
#include "responseclock.h"

#include <QAudioFormat>
#include <QElapsedTimer>
#include <QFont>
#include <QMainWindow>
#include <QPointF>
#include <QVector>
#include <QtCharts/QChartGlobal>

#include <memory>

class QLabel;
class QComboBox;
class QLineEdit;
class QPushButton;
class QCheckBox;
class QHBoxLayout;
class QGridLayout;
class QTabWidget;
class QTimer;
class QCloseEvent;
class SubjectWindow;
class SoundOptions;
class ListenerOptions;
class SessionOptions;
class RememberedPanel;
class TrackOptions;
class TaskOptions;
class RunAnalysis;
class RunStatus;
class BlockSession;
class SpectrumTransform;
class TrendLogAxis;
struct PanelValues;
struct DescriptionRun;
class RunJournal;
class TrialSound;
class PlaybackChecker;

QT_CHARTS_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
QT_CHARTS_END_NAMESPACE

// The experimenter's window and the home of the experiment's operations on
// `data`, implemented next to what they call: signal/mainwindow_signal.cpp
// (stimuli), audio/mainwindow_audio.cpp (playback), procedure/ (trial flow,
// staircase, threshold), charts/ (spectra, charts), results/mainwindow_results
// (results file); window and panel in app/, and in app/mainwindow_block.cpp
// the window as a block of runs sees it (BlockWindow). Each feature beyond
// them is a class of its own, owned through one member and wired here:
// RunJournal (results/) with the "Interrupted run" box (app/interruptedrun),
// TrialSound (audio/), SoundOptions (calibration/), ListenerOptions
// (subject/), SessionOptions (runs/), RememberedPanel (app/), RunStatus
// (app/), TrackOptions (app/), RunAnalysis (analysis/), BlockSession (app/).
//
// Members stay public where the tests, benchmarks or the interrupted-run box
// use them; the rest is private.
class MainWindow : public QMainWindow, private BlockWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

signals:
    void soundPlaying(int index);
    void doneDataCollection(qreal threshold, qreal reactionTime, qint32 mainParameter, qreal cfStd);
    // The trial was not scored; "I am ready" plays it anew.
    void presentationFailed();
    // With feedback: the answer just scored, for the listener window to show.
    void answerFeedback(int deviantInterval, int chosenInterval);

    // ---- The run's settings and the panel that shows them (app/) ----
public:
    Data data;
    // Shows data in the panel's fields and check boxes (not the combo boxes).
    void fillPanel();
    // Shows data's choices in the combo boxes, without their reactions (the
    // "Noise" row still follows the sound type).
    void showChoices();
    // The first panel check that fails ("Track" group last), or empty.
    QString panelProblem() const;

    // The panel's fields, buttons and layouts; its first results folder.
    QString desktopPath;
    QLabel *labelNoise = nullptr;
    QLabel *labelFileName = nullptr;
    QLabel *labelLevel = nullptr;
    QComboBox *comboBoxSesType = nullptr;
    QComboBox *comboBoxSoundType = nullptr;
    QComboBox *comboBoxMainParameter = nullptr;
    QComboBox *comboBoxNoise = nullptr;
    QLineEdit *lineEditCfStd = nullptr;
    QLineEdit *lineEditFmStd = nullptr;
    QLineEdit *lineEditMdStd = nullptr;
    QLineEdit *lineEditFdStd = nullptr;
    QLineEdit *lineEditDurStd = nullptr;
    QLineEdit *lineEditCfDev = nullptr;
    QLineEdit *lineEditFmDev = nullptr;
    QLineEdit *lineEditMdDev = nullptr;
    QLineEdit *lineEditFdDev = nullptr;
    QLineEdit *lineEditDurDev = nullptr;
    QLineEdit *lineEditNReversals = nullptr;
    QLineEdit *lineEditNReversalsToCalc = nullptr;
    QLineEdit *lineEditSilentInterval = nullptr;
    QLineEdit *lineEditFs = nullptr;
    QLineEdit *lineEditSubCode = nullptr;
    QLineEdit *lineEditSesNum = nullptr;
    QLineEdit *lineEditFilePath = nullptr;
    QLineEdit *lineEditFileName = nullptr;
    QLineEdit *lineEditRamps = nullptr;
    QLineEdit *lineEditLevel = nullptr;
    QPushButton *pushButtonView = nullptr;
    QPushButton *pushButtonGo = nullptr;
    QCheckBox *checkBoxSaveData = nullptr;
    QCheckBox *checkBoxResetMdFd = nullptr;
    QGridLayout *gridLayoutParameters = nullptr;
    QGridLayout *gridLayoutCharts = nullptr;
    QWidget *centralWidget = nullptr;
    // The window's size as a share of the screen's.
    double windowWidthFactor = 0.8;
    double windowHeightFactor = 0.9;

private:
    void setupGUIMainWindow();
    void layOutPanel(); // the run's rows, in the panel's grid
    void centerAndResizeMainWindow(bool center, double widthFactor, double heightFactor);
    void initParameters();
    // Reads the panel into data; false, data unchanged, after a "Warning" box.
    bool getParameters();
    PanelValues panelValues() const; // the numbers as typed, for checkPanel
    // The chosen chain's calibration for the panel's carrier.
    ChainCalibration carrierCalibration(const PanelValues &v) const;
    // The panel changed as a whole: data and the charts follow it.
    void panelChanged();
    // Settings read from a file or a run, shown in the panel.
    void showSettings(const Data &settings) override;

    QLabel *labelSesType = nullptr;
    QLabel *labelSoundType = nullptr;
    QLabel *labelMainParameter = nullptr;
    QLabel *labelStd = nullptr;
    QLabel *labelDev = nullptr;
    QLabel *labelCf = nullptr;
    QLabel *labelFm = nullptr;
    QLabel *labelMd = nullptr;
    QLabel *labelFd = nullptr;
    QLabel *labelDur = nullptr;
    QLabel *labelNReversals = nullptr;
    QLabel *labelNReversalsToCalc = nullptr;
    QLabel *labelSilentInterval = nullptr;
    QLabel *labelFs = nullptr;
    QLabel *labelSubCode = nullptr;
    QLabel *labelSesNum = nullptr;
    QLabel *labelFilePath = nullptr;
    QLabel *labelRamps = nullptr;
    QPushButton *pushButtonQuit = nullptr;
    QHBoxLayout *hBoxLayoutButtons = nullptr;
    QHBoxLayout *hBoxLayoutFilePath = nullptr;
    QHBoxLayout *hBoxLayoutFileName = nullptr;
    QGridLayout *gridLayoutMain = nullptr;
    bool centerWindow = true;

private slots:
    void on_comboBoxSesType_currentIndexChanged(int index);
    void on_comboBoxSoundType_currentIndexChanged(int index);
    // The "Noise" row only matters for a noise carrier.
    void enableNoiseRow();
    void on_comboBoxMainParameter_currentIndexChanged(int index);
    void on_lineEditSubCode_textChanged(const QString &arg1);
    void on_lineEditSesNum_textChanged(const QString &arg1);

    // ---- The "Options" tab beside "Charts": rows beyond the run's own ----
public:
    QTabWidget *tabWidgetSide = nullptr;
    QWidget *pageOptions = nullptr;
    // Output, ear, calibration, level applied, the level's unit box.
    SoundOptions *soundOptions = nullptr;
    // Feedback, listener screen, full screen, the result shown (subject/).
    ListenerOptions *listenerOptions = nullptr;
    // The track's target, steps and trial limit (app/).
    TrackOptions *trackOptions = nullptr;
    // The trial's interval layout, "Task" group (app/).
    TaskOptions *taskOptions = nullptr;
    // Defaults, settings files and the runs window (runs/).
    SessionOptions *sessionOptions = nullptr;
    // The panel's controls as one remembered state (app/).
    RememberedPanel *rememberedPanel = nullptr;

private:
    QWidget *pageCharts = nullptr;
    void connectOptions();

    // ---- Stimuli (signal/) ----
public:
    void genWav();
    // genWav and the waveform and spectrum charts, as before every trial.
    void rebuildStimuli() override;
    // The next genWav builds the standard too, as at a run's start.
    bool buildStandardNext = false;
    // The "Warning" text for stimuli beyond full scale (any interval), or empty.
    QString clipProblem() const;
    // False, after a "Warning" box with clipProblem, when they are.
    bool checkStimuliFit() override;
    // The samples interval k (0-based) of the current trial plays: wavDev for
    // the deviant, else the standard drawn for that interval (wavStd, the one
    // the charts show, unless the noise is new in every interval).
    const QVector<double> &intervalSamples(int k, bool deviant) const;

    QVector<double> timeAxis;
    QVector<double> wavStd;
    QVector<double> wavDev;
    QVector<double> rangeWavStd;
    QVector<double> rangeWavDev;
    // With noise new in every interval: the standards of a trial's second and
    // third standard intervals (wavStd is the first's). Empty otherwise.
    QVector<QVector<double>> wavStdOthers;
    // The rate wavStd and wavDev were built at (Hz); they are played at it.
    double wavFs = 0.0;

    // ---- Playback (audio/) ----
public:
    void playWav();
    // False, after a "Warning" box, when the output refuses the stimuli's format.
    bool checkOutputDevice();
    // Stops the trial now playing and every sound and timer of it.
    void stopPlayback();
    // The answer window opens: the last interval's last sample was played.
    void endPresentation();
    // With feedback: draws the next trial and starts its stream now, during
    // the feedback, interval 1 due a period after the feedback ends, so that
    // a short period still leaves the stream time to start; playWav presents
    // it when the feedback is over.
    void startNextTrialAhead();
    // The trials' sound: the player of the trial under way and the device
    // that played (audio/).
    TrialSound *trialSound = nullptr;
    QAudioFormat audioFormat;

    // The check of what was played: records the output's monitor during a
    // run and checks every trial (audio/playbackchecker).
    PlaybackChecker *playbackChecker = nullptr;
    // Starts recording for the run, as its settings say.
    void startPlaybackCheck();

private:
    void setupAudio();
    // One trial as its stream plays it (audio/mainwindow_audio.cpp).
    struct PlayedTrial;
    PlayedTrial trialAsBuilt() const;
    void startTrialSound(const PlayedTrial &t);
    // The next trial drawn during the feedback, with its stream while that
    // plays; null otherwise. Its draw is kept when its stream is dropped, so
    // that every trial takes one draw, as without it.
    std::shared_ptr<PlayedTrial> trialAhead;
    // Stops the stream started ahead (the stimuli were built anew); the
    // trial is made again when presented.
    void dropTrialAhead(const char *why);
    // Ends the trial unscored, tells the experimenter, waits for "I am ready".
    // Without `why`, its sound failed.
    void failTrial(const QString &why = QString());
    // A trial's check came back: the line under the charts; with "Repeat
    // trials not played as built", such a trial still under way is played
    // again, and an answer held for it is scored when it was played as built
    // (or could not be checked).
    void playbackChecked(int trial, bool playedAsBuilt, const QString &problem);

    // ---- Trial flow, staircase, threshold (procedure/) ----
public:
    void genRandomSequence();
    void computeResults();
    // With feedback, what follows an answer waits for it (stopPlayback cancels).
    QTimer *feedbackTimer = nullptr;

    // Where the run stands. Answers are taken only while one is due, and
    // "I am ready" only while no trial is under way.
    enum class RunState { Idle, AwaitingReady, Presenting, AwaitingAnswer, Scoring, Finished };
    RunState runState = RunState::Idle;

    int nIntervals = 4;
    int intervalIndex = 0;
    QVector<bool> stimSequence;
    QElapsedTimer *reactionTimer = nullptr;

private:
    void updateReversal();
    void updateMD();
    void resetMdFdCf();
    void finishIt();
    // The finished run's result, for the listener and under the charts.
    void showRunEnd();
    // The finished run's result line under the charts.
    QString runResultLine() const;
    // Stops the run now: `text` in a "Warning" box, its trials offered as interrupted.
    void abortRun(const QString &text);
    // Scores the answer `response`; the next trial counts from `cueNs`.
    void takeAnswer(int response, qint64 cueNs, double reactionTimeMs);
    // After a scored answer and its feedback: the next trial or the run's end.
    void nextAfterAnswer();
    // The trial, reversals and deviant of the run under way.
    void showRunProgress();
    // The run's own line under the charts (its progress or its result),
    // kept so that a check coming back later brings up to date only that
    // line, never a block's break or end that has taken its place.
    void showRunLine(const QString &text);
    QString runLineShown;
    // Transformed up-down, constant stimuli and psi pick each trial's value
    // from the run's records; the weighted up-down moves by advanceTrack
    // (procedure/methodtrack).
    std::shared_ptr<class MethodTrack> methodTrack;
    // The method's next value into data and the panel's deviant fields
    // (nothing for the weighted up-down); true when the value changed.
    bool placeMethodValue();
    // The deviant's value now, in the panel's fields.
    void showDeviantFields();

    // The next "I am ready" plays anew a trial whose sound failed.
    bool replayTrial = false;
    // The sound's end and the responses on one clock: reaction and due times.
    ResponseClock responseClock;

private slots:
    void on_pushButtonView_clicked();
    void on_pushButtonGo_clicked();
    void updateMainwindow(int response);

    // ---- The listener window (app/) ----
public:
    // Listener window and its connections, as "Go" opens it.
    void openSubjectWindow();
    SubjectWindow *subjectWindow = nullptr;

private:
    // The trial under way stops unscored, to be played again if they stay.
    void listenerAsksToClose();
    // Saved once the listener window has closed: no dialog takes their keys.
    bool saveWhenListenerCloses = false;

private slots:
    void refreshMainWindow();

    // ---- Spectra and charts (charts/) ----
public:
    void genFFT();
    void displayWav();
    void displayFFT();
    void updateWav();
    void updateFFT();
    void updateTrend();
    // The trend chart drawn anew from data.records.
    void restoreTrend() override;

    QVector<double> freqAxis;
    QVector<double> ampSpectrumStd;
    QVector<double> ampSpectrumDev;
    QVector<double> rangeFFTStd;
    QVector<double> rangeFFTDev;
    QVector<qint64> nFFT{0, 0};
    QVector<double> fftDuration{0.0, 0.0};
    QVector<QPointF> pointsFFTDev;
    QVector<double> trendX;
    QVector<double> trendY;

    // The waveform and spectrum charts (standard and deviant) and the trend.
    QtCharts::QLineSeries *seriesWavStd = nullptr;
    QtCharts::QLineSeries *seriesWavDev = nullptr;
    QtCharts::QLineSeries *seriesFFTStd = nullptr;
    QtCharts::QLineSeries *seriesFFTDev = nullptr;
    QtCharts::QLineSeries *seriesTrend = nullptr;
    QtCharts::QValueAxis *axisXWavStd = nullptr;
    QtCharts::QValueAxis *axisYWavStd = nullptr;
    QtCharts::QValueAxis *axisXWavDev = nullptr;
    QtCharts::QValueAxis *axisYWavDev = nullptr;
    QtCharts::QValueAxis *axisXFFTStd = nullptr;
    QtCharts::QValueAxis *axisYFFTStd = nullptr;
    QtCharts::QValueAxis *axisXFFTDev = nullptr;
    QtCharts::QValueAxis *axisYFFTDev = nullptr;
    QtCharts::QValueAxis *axisXTrend = nullptr;
    QtCharts::QValueAxis *axisYTrend = nullptr;
    QtCharts::QChart *chartWavStd = nullptr;
    QtCharts::QChart *chartWavDev = nullptr;
    QtCharts::QChart *chartFFTStd = nullptr;
    QtCharts::QChart *chartFFTDev = nullptr;
    QtCharts::QChart *chartTrend = nullptr;
    QtCharts::QChartView *chartViewWavStd = nullptr;
    QtCharts::QChartView *chartViewWavDev = nullptr;
    QtCharts::QChartView *chartViewFFTStd = nullptr;
    QtCharts::QChartView *chartViewFFTDev = nullptr;
    QtCharts::QChartView *chartViewTrend = nullptr;
    // The trend's log axis and its check box, beside the chart.
    TrendLogAxis *trendLogAxis = nullptr;
    QFont fontAxisLabels;
    QFont fontChartTitle;

private:
    void updateNPointsToPlot();
    void displayTrend();
    void resetTrend();
    void showTrendAxes(int nTrials, bool valueRangeChanged);

    QVector<double> freqResolution{0.0, 0.0};
    QVector<QPointF> pointsWavStd;
    QVector<QPointF> pointsWavDev;
    QVector<QPointF> pointsFFTStd;
    double trendYMin = 0.0;
    double trendYMax = 100.0;
    // The trials at which the track reversed, marked on the trend.
    QtCharts::QScatterSeries *seriesTrendReversals = nullptr;
    QFont fontAxisTitle;
    // Transform plans kept across genFFT calls (charts/).
    std::shared_ptr<SpectrumTransform> spectrumTransform;

    // ---- Results file, journal and the finished run (results/, app/) ----
public:
    // The save dialog, the results file and its description; true once written.
    bool writeDataToTxt();
    // The journal of the run under way.
    std::unique_ptr<RunJournal> runJournal;
    // The run's progress under the charts, and a finished run not saved.
    RunStatus *runStatus = nullptr;

private:
    void updateFileName();
    // What the description says of the run in data beyond its data.
    DescriptionRun runDescription(bool completed) const override;
    // Saves a finished run as asked, or keeps it for "Save run…".
    void saveFinishedRun() override;
    // The fit and interval bias of the finished run (analysis/).
    RunAnalysis *runAnalysis = nullptr;

    // ---- A block of runs (app/blocksession, app/mainwindow_block.cpp) ----
public:
    // The "Block" tab and a block of runs under way.
    BlockSession *blockSession = nullptr;

private:
    // The rest of BlockWindow; the overrides above are operations of their own.
    Data &run() override;
    RunJournal &journal() override;
    void swapInRun(HeldRun &held) override;
    void swapOutRun(HeldRun &held) override;
    bool runUnderWay() const override;
    bool readPanel() override;
    QString resultsFolder() const override;
    bool checkOutput() override;
    QString clipProblemOf(const Data &run) override;
    bool loadRun(const Data &run) override;
    void showRunInPanel() override;
    void openListener() override;
    void showProgress(const QString &text) override;
    void showBreak(const QString &text) override;
    void showBlockEnd(const QString &listenerText, const QString &experimenterText) override;
    void closeListener() override;
    QtCharts::QChart *trendChart() override;
    void fitTrendAxes(int nTrials, const QVector<double> &values) override;
    double lastTrendValue() const override;
    void analyseRun() override;
    QString runEndLines() override;
    void offerInterrupted(const QString &path) override;

protected:
    // During a run, asks whether to quit and keep it as an interrupted run.
    void closeEvent(QCloseEvent *event) override;
};
