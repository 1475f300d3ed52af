#pragma once

#include "data.h"
#include "panelmemory.h"

#include <QAudio>
#include <QAudioFormat>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFont>
#include <QMainWindow>
#include <QPointF>
#include <QVector>
#include <QtCharts/QChartGlobal>

class QLabel;
class QComboBox;
class QLineEdit;
class QPushButton;
class QCheckBox;
class QHBoxLayout;
class QGridLayout;
class QVBoxLayout;
class QGroupBox;
class QTabWidget;
class OutputComboBox;
class CalibrationDialog;
class ScreenComboBox;
class QTimer;
class QCloseEvent;
class SubjectWindow;
class RunsWindow;
struct PanelValues;
class TrialPlayer;

QT_CHARTS_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
QT_CHARTS_END_NAMESPACE

// The experimenter's window and the home of the experiment's operations. The
// operations are implemented next to the computations they call: signal/
// (stimuli), audio/ (playback), procedure/ (trial flow, staircase, threshold),
// charts/ (spectra and charts), results/ (results file); the rest is in app/.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

signals:
    void soundPlaying(int index);
    void doneDataCollection(qreal threshold, qreal reactionTime, qint32 mainParameter, qreal cfStd);
    // A trial's sound failed and was not scored; the listener window offers
    // "I am ready" again, which plays the trial anew.
    void presentationFailed();
    // With feedback: the answer just scored, chosen against the deviant's
    // interval, for the listener window to show.
    void answerFeedback(int deviantInterval, int chosenInterval);

private slots:
    void on_pushButtonView_clicked();
    void on_pushButtonGo_clicked();
    void updateMainwindow(int response);
    void on_comboBoxSesType_currentIndexChanged(int index);
    void on_comboBoxSoundType_currentIndexChanged(int index);
    // The "Noise" row only matters for a noise carrier.
    void enableNoiseRow();
    void on_comboBoxMainParameter_currentIndexChanged(int index);
    void on_lineEditSubCode_textChanged(const QString &arg1);
    void on_lineEditSesNum_textChanged(const QString &arg1);
    void refreshMainWindow();

protected:
    // During a run, closing asks whether to quit and keep it as an
    // interrupted run.
    void closeEvent(QCloseEvent *event) override;

public:
    // Window and panel (app/)
    void setupGUIMainWindow();
    void centerAndResizeMainWindow(bool center, double widthFactor, double heightFactor);
    void initParameters();
    // Shows data's numbers, check boxes and names in the panel's fields (not
    // the combo boxes).
    void fillPanel();
    // Shows data's choices in the combo boxes of the panel and the "Options"
    // tab, without the reactions of a changed choice (conflict boxes, reset
    // start values).
    void showChoices();
    // Reads the panel into data; false (after a "Warning" box) when a field is
    // out of range, in which case data is left as it was.
    bool getParameters();

    // Stimuli (signal/)
    void genWav();
    // genWav and the waveform and spectrum charts, as before every trial.
    void rebuildStimuli();
    // The next genWav builds the standard too, as at a run's start.
    bool buildStandardNext = false;
    // The "Warning" text for stimuli that would exceed full scale (every
    // interval the trial can play: the deviant and each standard), or empty.
    QString clipProblem() const;
    // False, after a "Warning" box with clipProblem, when the stimuli as
    // built would exceed full scale.
    bool checkStimuliFit();
    // The samples interval k (0-based) of the current trial plays: wavDev for
    // the deviant, else the standard drawn for that interval (wavStd, the one
    // the charts show, unless the noise is new in every interval).
    const QVector<double> &intervalSamples(int k, bool deviant) const;

    // Playback (audio/)
    void setupAudio();
    void playWav();
    // False, after a "Warning" box, when there is no default output device or
    // it refuses the format of stimuli at data.fs.
    bool checkOutputDevice();
    // Ends the trial now playing without scoring it, stops all its sounds and
    // tells the experimenter; the run then waits for "I am ready".
    void failTrial();
    // Stops the trial now playing, if any, and every sound: no interval
    // sounds after this, no timer of the trial keeps running.
    void stopPlayback();

    // Trial flow, staircase, threshold (procedure/)
    void genRandomSequence();
    void updateReversal();
    void updateMD();
    void resetMdFdCf();
    void computeResults();
    void finishIt();
    // Stops the run at once without playing on: the listener window goes,
    // the experimenter reads `text` in a "Warning" box and is offered the
    // answered trials as an interrupted run.
    void abortRun(const QString &text);
    // With feedback, the next trial (or the run's end) waits while the
    // listener window shows it; stopPlayback and a closed listener window
    // cancel the wait. The run takes no answer and no "I am ready" meanwhile.
    QTimer *feedbackTimer = nullptr;
    // After a scored answer (and its feedback): the next trial, or the end of
    // a run that reached its reversals.
    void nextAfterAnswer();

    // Spectra and charts (charts/)
    void genFFT();
    void updateNPointsToPlot();
    void displayWav();
    void displayFFT();
    void updateWav();
    void updateFFT();
    void displayTrend();
    void updateTrend();
    void resetTrend();
    void showTrendAxes(int nTrials, bool valueRangeChanged);

    // Results file (results/)
    void updateFileName();
    // Asks where to save the run in data and writes its results file and the
    // description beside it; true once they are written, false when the
    // experimenter chose to lose them.
    bool writeDataToTxt();

    // Journal of the run and recovery of interrupted runs (results/)
    QString journalDir; // the program's journal folder; tests use their own
    std::shared_ptr<class JournalWriter> journal; // open while the run's journal is kept
    qint64 journalKeepBytes = -1;                 // a resumed journal's valid length
    QDateTime runStarted;                         // "I am ready" of the run's first part
    quint32 runSeed = 0;                          // random seed at the run's start
    int runResumes = 0;                           // times this run was resumed
    bool journalWarned = false;                   // a failing journal is told once per run
    // At "I am ready": opens the journal of a new run, or reopens a resumed
    // run's own.
    void startJournal();
    QString resumePath; // journal that the next "I am ready" continues
    // Appends the trial just scored, with the track after it.
    void journalTrial();
    // Marks the run completed, before the results are saved.
    void journalCompleted();
    // Closes the journal; with removeFile it goes too (results saved,
    // discarded, or not to be saved).
    void closeJournal(bool removeFile);
    // Appends a line to the open journal, if any, and tells a failure.
    void appendToJournal(const QByteArray &line);
    // One "Warning" box per run for a journal that cannot be written.
    void warnJournal(const QString &problem);
    // Offers each interrupted run found in journalDir ("Interrupted run"),
    // oldest first, until one is resumed.
    void offerInterruptedRuns();
    // The "Interrupted run" box for one journal. True when the run was resumed.
    bool offerInterruptedRun(const QString &path);
    // Listener window and its connections, as "Go" opens it.
    void openSubjectWindow();
    // The trend chart drawn anew from data.records.
    void restoreTrend();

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
    QLabel *labelFileName = nullptr;
    QLabel *labelNoise = nullptr;
    QLabel *labelRamps = nullptr;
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
    QString desktopPath;
    QLineEdit *lineEditFilePath = nullptr;
    QLineEdit *lineEditFileName = nullptr;
    QLineEdit *lineEditRamps = nullptr;
    QLineEdit *lineEditLevel = nullptr;
    QPushButton *pushButtonView = nullptr;
    QPushButton *pushButtonGo = nullptr;
    QPushButton *pushButtonQuit = nullptr;
    QCheckBox *checkBoxSaveData = nullptr;
    QCheckBox *checkBoxResetMdFd = nullptr;
    QHBoxLayout *hBoxLayoutButtons = nullptr;
    QHBoxLayout *hBoxLayoutFilePath = nullptr;
    QHBoxLayout *hBoxLayoutFileName = nullptr;
    QGridLayout *gridLayoutParameters = nullptr;
    QGridLayout *gridLayoutCharts = nullptr;
    QGridLayout *gridLayoutMain = nullptr;
    QWidget *centralWidget = nullptr;

    // --- rows beyond the run's own: the "Options" tab beside "Charts" ---
    // Each group box holds the rows of one concern; its grid has the label in
    // column 0 and the control in column 1.
    QTabWidget *tabWidgetSide = nullptr;
    QWidget *pageCharts = nullptr;
    QWidget *pageOptions = nullptr;
    QVBoxLayout *vBoxLayoutExtras = nullptr;
    // Output device, ear, calibration and level unit.
    QGroupBox *groupBoxSound = nullptr;
    QGridLayout *gridLayoutSound = nullptr;
    // How the listener answers, feedback and the listener's screen.
    QGroupBox *groupBoxListener = nullptr;
    QGridLayout *gridLayoutListener = nullptr;
    // Remembered panel, settings files and the runs made.
    QGroupBox *groupBoxSessions = nullptr;
    QGridLayout *gridLayoutSessions = nullptr;

    // Sound chain rows (audio/)
    QLabel *labelOutput = nullptr;
    OutputComboBox *comboBoxOutput = nullptr;
    QLabel *labelEar = nullptr;
    QComboBox *comboBoxEar = nullptr;

    // Remembered panel, settings files and the runs window (app/, results/,
    // runs/). The program's main restores and saves the panel; the window
    // itself never touches the remembered one.
    QLabel *labelDefaults = nullptr;
    QPushButton *pushButtonDefaults = nullptr;
    QLabel *labelSettingsFile = nullptr;
    QPushButton *pushButtonSaveSettings = nullptr;
    QPushButton *pushButtonLoadSettings = nullptr;
    QLabel *labelRuns = nullptr;
    QPushButton *pushButtonRuns = nullptr;
    RunsWindow *runsWindow = nullptr;
    // The panel as set-up left it: the defaults.
    PanelState panelDefaults;
    void setupSessionRows();
    // The panel's remembered controls: every named field, combo box and check
    // box of the panel and of the "Options" tab, but the file name.
    QList<QWidget *> panelControls() const;
    PanelState panelState() const;
    // Shows `state` (by control name) in the panel, without the reactions
    // of a changed choice (conflict boxes, reset start values); the names
    // whose value cannot be shown are returned, their controls unchanged.
    QStringList showPanelState(const PanelState &state);
    // The first panel check that fails ("Conflicting Parameters" included),
    // or an empty string.
    QString panelProblem() const;
    // After the panel was changed as a whole: data and the charts follow it,
    // as after set-up.
    void panelChanged();
    // Shows a remembered panel; a value that is no item of its combo box or
    // fails the panel's checks is replaced by its default and logged, without
    // a box. Returns the names of the controls so replaced.
    QStringList restorePanel(const PanelState &remembered);
    // "Defaults": the panel as set-up shows it, results folder included.
    void resetPanel();
    // "Save settings…" and "Load settings…" (results/).
    void saveSettings();
    void loadSettings();
    // Loads a settings file or a run's description into the panel; false,
    // after one "Warning" box, when it cannot be used (the panel unchanged).
    bool loadSettingsFile(const QString &path);
    // Settings read from a file, shown in the panel.
    void showSettings(const Data &settings);
    // "Runs…" (runs/): the runs window on the panel's Filepath.
    void showRuns();
    // The panel's numbers as typed, for checkPanel.
    PanelValues panelValues() const;
    // Calibration and the level's unit (calibration/)
    QLabel *labelCalibration = nullptr;
    QPushButton *pushButtonCalibrate = nullptr;
    QLabel *labelCalibrationState = nullptr;
    QLabel *labelLevelApplied = nullptr;
    QLabel *labelLevelDbFs = nullptr;
    QComboBox *comboBoxLevelUnit = nullptr; // beside the "Level" field
    CalibrationDialog *calibrationDialog = nullptr;
    void setupCalibrationRows();
    void openCalibrationDialog();
    // The stored calibration of the chosen output and ear (not valid without).
    ChainCalibration chosenCalibration() const;
    // "dB SPL" offered only with a calibration; called when the output, the
    // ear or a calibration changes.
    void refreshLevelUnit();
    void levelUnitChanged(int unit);
    // The level in dB FS the last build applied, beside the level.
    void showAppliedLevel();
    // Listener rows (subject/, app/windowplacement)
    QLabel *labelFeedback = nullptr;
    QComboBox *comboBoxFeedback = nullptr;
    QLabel *labelListenerScreen = nullptr;
    ScreenComboBox *comboBoxListenerScreen = nullptr;
    QCheckBox *checkBoxFullScreen = nullptr;
    QCheckBox *checkBoxShowResult = nullptr;
    // --- end of the options ---

    // The run's progress under the charts, and a finished run not saved.
    class RunStatus *runStatus = nullptr;
    // The trial, reversals and deviant of the run under way.
    void showRunProgress();
    // A finished run whose listener window is still open is saved once it
    // has closed: no dialog may take the listener's keys.
    bool saveWhenListenerCloses = false;
    // Saves a finished run if "Save data to file" asks for it; a run not
    // saved is kept for "Save run…" until the next run starts.
    void saveFinishedRun();
    // The listener asked to close their window: the trial under way stops
    // unscored, to be played again should they stay.
    void listenerAsksToClose();

    Data data;

    QVector<double> timeAxis;
    QVector<double> trendX;
    QVector<double> wavStd;
    QVector<double> wavDev;
    // With noise new in every interval: the standards of a trial's second and
    // third standard intervals (wavStd is the first's). Empty otherwise.
    QVector<QVector<double>> wavStdOthers;
    QVector<double> trendY;
    double trendYMin = 0.0;
    double trendYMax = 100.0;
    QVector<QPointF> pointsWavStd;
    QVector<QPointF> pointsWavDev;
    QVector<double> rangeWavStd;
    QVector<double> rangeWavDev;
    QVector<qint64> nFFT{0, 0};
    QVector<double> fftDuration{0.0, 0.0};
    QVector<double> freqResolution{0.0, 0.0};
    QVector<double> freqAxis;
    QVector<double> ampSpectrumStd;
    QVector<double> ampSpectrumDev;
    QVector<double> rangeFFTStd;
    QVector<double> rangeFFTDev;
    QVector<QPointF> pointsFFTStd;
    QVector<QPointF> pointsFFTDev;
    // The rate wavStd and wavDev were built at (Hz); they are played at it.
    double wavFs = 0.0;

    // Where the run stands. Answers are taken only while one is due, and
    // "I am ready" only while no trial is under way.
    enum class RunState { Idle, AwaitingReady, Presenting, AwaitingAnswer, Scoring, Finished };
    RunState runState = RunState::Idle;
    // The next "I am ready" plays anew a trial whose sound failed.
    bool replayTrial = false;

    QtCharts::QLineSeries *seriesWavStd = nullptr;
    QtCharts::QLineSeries *seriesWavDev = nullptr;
    QtCharts::QLineSeries *seriesFFTStd = nullptr;
    QtCharts::QLineSeries *seriesFFTDev = nullptr;
    QtCharts::QValueAxis *axisXWavStd = nullptr;
    QtCharts::QValueAxis *axisYWavStd = nullptr;
    QtCharts::QValueAxis *axisXWavDev = nullptr;
    QtCharts::QValueAxis *axisYWavDev = nullptr;
    QtCharts::QValueAxis *axisXFFTStd = nullptr;
    QtCharts::QValueAxis *axisYFFTStd = nullptr;
    QtCharts::QValueAxis *axisXFFTDev = nullptr;
    QtCharts::QValueAxis *axisYFFTDev = nullptr;
    QtCharts::QChart *chartWavStd = nullptr;
    QtCharts::QChart *chartWavDev = nullptr;
    QtCharts::QChart *chartFFTStd = nullptr;
    QtCharts::QChart *chartFFTDev = nullptr;
    QtCharts::QChartView *chartViewWavStd = nullptr;
    QtCharts::QChartView *chartViewWavDev = nullptr;
    QtCharts::QChartView *chartViewFFTStd = nullptr;
    QtCharts::QChartView *chartViewFFTDev = nullptr;
    QtCharts::QLineSeries *seriesTrend = nullptr;
    // The trials at which the track reversed, marked on the trend.
    QtCharts::QScatterSeries *seriesTrendReversals = nullptr;
    QtCharts::QValueAxis *axisXTrend = nullptr;
    QtCharts::QValueAxis *axisYTrend = nullptr;
    QtCharts::QChart *chartTrend = nullptr;
    QtCharts::QChartView *chartViewTrend = nullptr;

    SubjectWindow *subjectWindow = nullptr;

    QElapsedTimer *reactionTimer = nullptr;

    int nIntervals = 4;
    int intervalIndex = 0;
    QVector<bool> stimSequence;
    QFont fontAxisLabels;
    QFont fontAxisTitle;
    QFont fontChartTitle;
    QAudioFormat audioFormat;

    bool centerWindow = true;
    double windowWidthFactor = 0.8;
    double windowHeightFactor = 0.9;

    // --- spectra: transform plans kept across calls (charts/) ---
    // Made by the first genFFT; shared_ptr so this header needs only the name.
    std::shared_ptr<class SpectrumTransform> spectrumTransform;
    // --- end spectra ---

    // --- playback bookkeeping (audio/) ---
    // The trial now presented plays as one stream through this player, which
    // reports each interval as it is heard, the end and a failed device; null
    // between trials. A finished trial's player plays out its silence on its
    // own (see TrialPlayer::release) and is no longer this one.
    TrialPlayer *trialPlayer = nullptr;
    // Name of the device the run's trials were played on (the description's
    // audio.device); empty before the first trial.
    QString playedDevice;
    // Opens the output and plays the current trial's intervals from now on:
    // interval k (0-based) (k + 1) x trialPeriod ms into the stream.
    void startTrialSound();
    // The answer window opens: the last interval's last sample was played.
    void endPresentation();
    // Stops every sound of this window's players at once.
    void stopTrialSounds();
    int trialPeriod = 0;
    // --- end playback ---
};
