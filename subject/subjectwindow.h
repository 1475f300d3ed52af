#pragma once

#include "intervallayout.h"

#include <QMainWindow>

class QPushButton;
class QLabel;
class QGridLayout;
class QCloseEvent;
class QKeyEvent;
class QTimer;

// The listener's window. It knows nothing of the experiment: the main window
// feeds it through updateSubjectWindow and finishExperiment, and it answers
// through subjectResponded (0 = "I am ready", else the chosen interval) and
// subjectWindowClosed. It shows one button per interval of the trial's layout
// (setIntervalLayout; four, "2" and "3" answerable, by default). Keys answer as the buttons do (see
// listenerkeys.h); no button takes the keyboard focus, so one key press is one answer at most.
class SubjectWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit SubjectWindow(QWidget *parent = nullptr);
    ~SubjectWindow() override;

signals:
    void subjectResponded(int response);
    // Sent just before each subjectResponded: when the listener pressed the
    // key or the button that sent it, in ns on the monotonic clock (see
    // eventtime.h), the event's own time where the platform stamps it.
    void responseTimed(qint64 eventNs);
    void subjectWindowClosed();
    // The listener asked to close the window; sent before the question is
    // asked, so that no sound plays on while it is open.
    void closeRequested();

public slots:
    void on_pushButtonIAmReady_clicked();
    void updateSubjectWindow(int index);
    void on_pushButtonChoice2_clicked();
    void on_pushButtonChoice3_clicked();
    void finishExperiment(qreal threshold, qreal reactionTime, qint32 mainParameter, qreal cfStd);
    // The trial could not be played: back to "I am ready", which plays it anew.
    void awaitReady();
    // Between a block's runs: `text` above "I am ready", which starts the next.
    void showBreak(const QString &text);
    // The end of a session whose result is `text` ("Done." when results are
    // not shown), with "Done".
    void showEnd(const QString &text);
    // Feedback on the answer just sent: the deviant's button green and, after
    // a wrong answer, the chosen one red, for kFeedbackMs; then both go back
    // to the looks they had.
    void showFeedback(int deviantInterval, int chosenInterval);

public:
    void setupGUISubjectWindow();
    void centerAndResizeSubjectWindow(bool center, double widthFactor, double heightFactor);
    void disableAllChoiceButtons();
    // Full screen: the buttons and texts keep the size they have in a window
    // on a screen of `screenSize`, centred on it. An empty size undoes it.
    void centreContent(const QSize &screenSize);
    // Whether the run's end shows the threshold and reaction time (the
    // default) or only "Done.".
    void setShowResult(bool show) { showResult = show; }
    // Shown above "I am ready" whenever it waits (empty: nothing).
    void setInstructions(const QString &text);
    // Closes the window at once, without the listener's question: the
    // experimenter has ended the run.
    void closeWithoutAsking();
    // The trial's layout: a button per interval, lit with its interval, and
    // only the positions that may hold the deviant answer. Kept until changed;
    // shown buttons follow at once.
    void setIntervalLayout(const IntervalLayout &layout);
    const IntervalLayout &intervalLayout() const { return layout; }

    QPushButton *pushButtonChoice1 = nullptr;
    QPushButton *pushButtonChoice2 = nullptr;
    QPushButton *pushButtonChoice3 = nullptr;
    QPushButton *pushButtonChoice4 = nullptr;
    QPushButton *pushButtonIAmReady = nullptr;
    QPushButton *pushButtonDone = nullptr;
    QLabel *labelThreshold = nullptr;
    QLabel *labelInstructions = nullptr;
    QGridLayout *gridLayout = nullptr;
    QWidget *centralWidget = nullptr;
    bool centerWindow = true;
    double windowWidthFactor = 0.55;
    double windowHeightFactor = 0.3;
    // Ends the feedback; runs only while it is shown.
    QTimer *feedbackTimer = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    // Every key pressed in the window or on any of its widgets comes here.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleKey(const QKeyEvent *event);
    // Sends responseTimed and subjectResponded(response) for a press of
    // `button`: at the key's time when a key pressed it, else at the mouse
    // press on it, else now.
    void respond(int response, const QObject *button);
    void answerByKey(QPushButton *button, int interval);
    // Button "n" (1..4); null for any other n.
    QPushButton *choiceButton(int n) const;
    // Shows the layout's buttons and hides the others.
    void showChoiceButtons();
    // A click on button "n": answers when n may be answered.
    void choose(int n);
    IntervalLayout layout;
    // Puts back the looks the feedback replaced, if it is shown.
    void endFeedback();
    QString looksBeforeFeedback[4];
    bool feedbackShown = false;
    bool showResult = true;
    bool askBeforeClosing = true;
    qint64 keyNs = -1;                     // the key being handled
    qint64 mousePressNs = -1;              // the last mouse press, on
    const QObject *mousePressed = nullptr; // this widget
};
