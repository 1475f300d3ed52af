#pragma once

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
class RunAnalysis;
class BlockSession;
struct PanelValues;
struct DescriptionRun;
class RunJournal;
class TrialSound;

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
// (results file); window and panel in app/. Each feature beyond them is a
// class of its own, owned through one member and wired here: RunJournal
// (results/) with the "Interrupted run" box (app/interruptedrun), TrialSound
// (audio/), SoundOptions (calibration/), ListenerOptions (subject/),
// SessionOptions (runs/), RememberedPanel (app/), RunStatus (app/),
// TrackOptions (app/), RunAnalysis (analysis/), BlockSession (app/).
class MainWindow : public QMainWindow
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

public:
    // Window and panel (app/)
    void setupGUIMainWindow();
    void layOutPanel(); // the run's rows, in the panel's grid
    void centerAndResizeMainWindow(bool center, double widthFactor, double heightFactor);
    void initParameters();
    // Shows data in the panel's fields and check boxes (not the combo boxes).
    void fillPanel();
    // Shows data's choices in the combo boxes, without their reactions.
    void showChoices();
    // Reads the panel into data; false, data unchanged, after a "Warning" box.
    bool getParameters();

    // Stimuli (signal/)
    void genWav();
    // genWav and the waveform and spectrum charts, as before every trial.
    void rebuildStimuli();
    // The next genWav builds the standard too, as at a run's start.
    bool buildStandardNext = false;
    // The "Warning" text for stimuli beyond full scale (any interval), or empty.
    QString clipProblem() const;
    // False, after a "Warning" box with clipProblem, when they are.
    bool checkStimuliFit();
    // The samples interval k (0-based) of the current trial plays: wavDev for
    // the deviant, else the standard drawn for that interval (wavStd, the one
    // the charts show, unless the noise is new in every interval).
    const QVector<double> &intervalSamples(int k, bool deviant) const;

    // Playback (audio/)
    void setupAudio();
    void playWav();
    // False, after a "Warning" box, when the output refuses the stimuli's format.
    bool checkOutputDevice();
    // Ends the trial unscored, tells the experimenter, waits for "I am ready".
    void failTrial();
    // Stops the trial now playing and every sound and timer of it.
    void stopPlayback();

    // Trial flow, staircase, threshold (procedure/)
    void genRandomSequence();
    void updateReversal();
    void updateMD();
    void resetMdFdCf();
    void computeResults();
    void finishIt();
    // The finished run's result, for the listener and under the charts.
    void showRunEnd();
    // Stops the run now: `text` in a "Warning" box, its trials offered as interrupted.
    void abortRun(const QString &text);
    // With feedback, what follows an answer waits for it (stopPlayback cancels).
    QTimer *feedbackTimer = nullptr;
    // After a scored answer and its feedback: the next trial or the run's end.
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
    // The save dialog, the results file and its description; true once written.
    bool writeDataToTxt();
    // What the description says of the run in data beyond its data.
    DescriptionRun runDescription(bool completed) const;

    // The journal of the run under way.
    std::unique_ptr<RunJournal> runJournal;
    // Listener window and its connections, as "Go" opens it.
    void openSubjectWindow();
    // The trend chart drawn anew from data.records.
    void restoreTrend();

    // The panel's labels, fields, buttons, layouts; its first results folder.
    QString desktopPath;
    QLabel *labelSesType = nullptr, *labelSoundType = nullptr, *labelMainParameter = nullptr,
           *labelStd = nullptr, *labelDev = nullptr, *labelCf = nullptr, *labelFm = nullptr,
           *labelMd = nullptr, *labelFd = nullptr, *labelDur = nullptr, *labelNReversals = nullptr,
           *labelNReversalsToCalc = nullptr, *labelSilentInterval = nullptr, *labelFs = nullptr,
           *labelSubCode = nullptr, *labelSesNum = nullptr, *labelFilePath = nullptr,
           *labelFileName = nullptr, *labelNoise = nullptr, *labelRamps = nullptr,
           *labelLevel = nullptr;
    QComboBox *comboBoxSesType = nullptr, *comboBoxSoundType = nullptr,
              *comboBoxMainParameter = nullptr, *comboBoxNoise = nullptr;
    QLineEdit *lineEditCfStd = nullptr, *lineEditFmStd = nullptr, *lineEditMdStd = nullptr,
              *lineEditFdStd = nullptr, *lineEditDurStd = nullptr, *lineEditCfDev = nullptr,
              *lineEditFmDev = nullptr, *lineEditMdDev = nullptr, *lineEditFdDev = nullptr,
              *lineEditDurDev = nullptr, *lineEditNReversals = nullptr,
              *lineEditNReversalsToCalc = nullptr, *lineEditSilentInterval = nullptr,
              *lineEditFs = nullptr, *lineEditSubCode = nullptr, *lineEditSesNum = nullptr,
              *lineEditFilePath = nullptr, *lineEditFileName = nullptr, *lineEditRamps = nullptr,
              *lineEditLevel = nullptr;
    QPushButton *pushButtonView = nullptr, *pushButtonGo = nullptr, *pushButtonQuit = nullptr;
    QCheckBox *checkBoxSaveData = nullptr, *checkBoxResetMdFd = nullptr;
    QHBoxLayout *hBoxLayoutButtons = nullptr, *hBoxLayoutFilePath = nullptr,
                *hBoxLayoutFileName = nullptr;
    QGridLayout *gridLayoutParameters = nullptr, *gridLayoutCharts = nullptr,
                *gridLayoutMain = nullptr;
    QWidget *centralWidget = nullptr;

    // --- rows beyond the run's own: the "Options" tab beside "Charts" ---
    QTabWidget *tabWidgetSide = nullptr;
    QWidget *pageCharts = nullptr, *pageOptions = nullptr;
    // Output, ear, calibration, level applied, the level's unit box.
    SoundOptions *soundOptions = nullptr;
    // Feedback, listener screen, full screen, the result shown (subject/).
    ListenerOptions *listenerOptions = nullptr;
    // The track's target, steps and trial limit (app/).
    TrackOptions *trackOptions = nullptr;
    // Defaults, settings files and the runs window (runs/).
    SessionOptions *sessionOptions = nullptr;
    // The panel's controls as one remembered state (app/).
    RememberedPanel *rememberedPanel = nullptr;
    void connectOptions();
    // The first panel check that fails ("Track" group last), or empty.
    QString panelProblem() const;
    PanelValues panelValues() const; // the numbers as typed, for checkPanel
    // The panel changed as a whole: data and the charts follow it.
    void panelChanged();
    // Settings read from a file or a run, shown in the panel.
    void showSettings(const Data &settings);

    // The run's progress under the charts, and a finished run not saved.
    class RunStatus *runStatus = nullptr;
    // The fit and interval bias of the finished run (analysis/).
    RunAnalysis *runAnalysis = nullptr;
    // The "Block" tab and a block of runs under way (app/blocksession).
    BlockSession *blockSession = nullptr;
    // The trial, reversals and deviant of the run under way.
    void showRunProgress();
    // Saved once the listener window has closed: no dialog takes their keys.
    bool saveWhenListenerCloses = false;
    // Saves a finished run as asked, or keeps it for "Save run…".
    void saveFinishedRun();
    // The trial under way stops unscored, to be played again if they stay.
    void listenerAsksToClose();

    Data data;

    // Stimuli, spectra and trend, as the charts show them.
    QVector<double> timeAxis, trendX, wavStd, wavDev, trendY, rangeWavStd, rangeWavDev, freqAxis,
        ampSpectrumStd, ampSpectrumDev, rangeFFTStd, rangeFFTDev;
    // With noise new in every interval: the standards of a trial's second and
    // third standard intervals (wavStd is the first's). Empty otherwise.
    QVector<QVector<double>> wavStdOthers;
    double trendYMin = 0.0;
    double trendYMax = 100.0;
    QVector<QPointF> pointsWavStd, pointsWavDev, pointsFFTStd, pointsFFTDev;
    QVector<qint64> nFFT{0, 0};
    QVector<double> fftDuration{0.0, 0.0};
    QVector<double> freqResolution{0.0, 0.0};
    // The rate wavStd and wavDev were built at (Hz); they are played at it.
    double wavFs = 0.0;

    // Where the run stands. Answers are taken only while one is due, and
    // "I am ready" only while no trial is under way.
    enum class RunState { Idle, AwaitingReady, Presenting, AwaitingAnswer, Scoring, Finished };
    RunState runState = RunState::Idle;
    // The next "I am ready" plays anew a trial whose sound failed.
    bool replayTrial = false;

    // The waveform and spectrum charts (standard and deviant) and the trend.
    QtCharts::QLineSeries *seriesWavStd = nullptr, *seriesWavDev = nullptr, *seriesFFTStd = nullptr,
                          *seriesFFTDev = nullptr, *seriesTrend = nullptr;
    QtCharts::QValueAxis *axisXWavStd = nullptr, *axisYWavStd = nullptr, *axisXWavDev = nullptr,
                         *axisYWavDev = nullptr, *axisXFFTStd = nullptr, *axisYFFTStd = nullptr,
                         *axisXFFTDev = nullptr, *axisYFFTDev = nullptr, *axisXTrend = nullptr,
                         *axisYTrend = nullptr;
    QtCharts::QChart *chartWavStd = nullptr, *chartWavDev = nullptr, *chartFFTStd = nullptr,
                     *chartFFTDev = nullptr, *chartTrend = nullptr;
    QtCharts::QChartView *chartViewWavStd = nullptr, *chartViewWavDev = nullptr,
                         *chartViewFFTStd = nullptr, *chartViewFFTDev = nullptr,
                         *chartViewTrend = nullptr;
    // The trials at which the track reversed, marked on the trend.
    QtCharts::QScatterSeries *seriesTrendReversals = nullptr;

    SubjectWindow *subjectWindow = nullptr;

    QElapsedTimer *reactionTimer = nullptr;
    // The sound's end and the responses on one clock: reaction and due times.
    ResponseClock responseClock;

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

    // Transform plans kept across genFFT calls (charts/).
    std::shared_ptr<class SpectrumTransform> spectrumTransform;

    // --- the track's other methods (procedure/methodtrack) ---
    // Transformed up-down, constant stimuli and psi pick each trial's value
    // from the run's records; the weighted up-down moves by advanceTrack.
    std::shared_ptr<class MethodTrack> methodTrack;
    // The method's next value into data and the panel's deviant fields
    // (nothing for the weighted up-down); true when the value changed.
    bool placeMethodValue();
    // The deviant's value now, in the panel's fields.
    void showDeviantFields();

    // The trials' sound: the player of the trial under way and the device
    // that played (audio/).
    TrialSound *trialSound = nullptr;
    // The answer window opens: the last interval's last sample was played.
    void endPresentation();

protected:
    // During a run, asks whether to quit and keep it as an interrupted run.
    void closeEvent(QCloseEvent *event) override;
};
