#pragma once

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class ScreenComboBox;

// The "Listener" group of the "Options" tab: the feedback after each answer,
// the listener window's screen, whether it fills that screen, and whether it
// shows the threshold at the run's end, and the instructions it shows above
// "I am ready".
class ListenerOptions : public QGroupBox
{
    Q_OBJECT

public:
    // `feedbackModes`: the "Feedback" row's items, in the run's order.
    explicit ListenerOptions(const QStringList &feedbackModes, QWidget *parent = nullptr);

    int feedback() const;
    // The chosen screen's name; empty for the primary.
    QString listenerScreen() const;
    bool fullScreen() const;
    bool showResult() const;
    QString instructions() const;

    // Shows the choices without the reactions of a changed choice.
    void showChoices(int feedback, const QString &listenerScreen);
    void showChecks(bool fullScreen, bool showResult);
    void showInstructions(const QString &text);

    QLabel *labelFeedback = nullptr;
    QComboBox *comboBoxFeedback = nullptr;
    QLabel *labelListenerScreen = nullptr;
    ScreenComboBox *comboBoxListenerScreen = nullptr;
    QCheckBox *checkBoxFullScreen = nullptr;
    QCheckBox *checkBoxShowResult = nullptr;
    QLabel *labelInstructions = nullptr;
    QLineEdit *lineEditInstructions = nullptr;
};
