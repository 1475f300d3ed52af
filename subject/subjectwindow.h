#pragma once

#include <QMainWindow>

class QPushButton;
class QLabel;
class QGridLayout;
class QCloseEvent;

// The listener's window. It knows nothing of the experiment: the main window
// feeds it through updateSubjectWindow and finishExperiment, and it answers
// through subjectResponded (0 = "I am ready", 2 or 3 = the chosen interval)
// and subjectWindowClosed.
class SubjectWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit SubjectWindow(QWidget *parent = nullptr);
    ~SubjectWindow() override;

signals:
    void subjectResponded(int response);
    void subjectWindowClosed();

public slots:
    void on_pushButtonIAmReady_clicked();
    void updateSubjectWindow(int index);
    void on_pushButtonChoice2_clicked();
    void on_pushButtonChoice3_clicked();
    void finishExperiment(qreal threshold, qreal reactionTime, qint32 mainParameter, qreal cfStd);
    // The trial could not be played: back to "I am ready", which plays it anew.
    void awaitReady();

public:
    void setupGUISubjectWindow();
    void centerAndResizeSubjectWindow(bool center, double widthFactor, double heightFactor);
    void disableAllChoiceButtons();

    QPushButton *pushButtonChoice1 = nullptr;
    QPushButton *pushButtonChoice2 = nullptr;
    QPushButton *pushButtonChoice3 = nullptr;
    QPushButton *pushButtonChoice4 = nullptr;
    QPushButton *pushButtonIAmReady = nullptr;
    QPushButton *pushButtonDone = nullptr;
    QLabel *labelThreshold = nullptr;
    QGridLayout *gridLayout = nullptr;
    QWidget *centralWidget = nullptr;
    bool centerWindow = true;
    double windowWidthFactor = 0.55;
    double windowHeightFactor = 0.3;

protected:
    void closeEvent(QCloseEvent *event) override;
};
