/*
 * Builds the group of listener settings and passes its values between the widgets and the caller.
 * The widgets themselves are the store: the getters read them and the show methods write them, so
 * there is no second copy to keep in step.
 */
#include "listeneroptions.h"

#include "windowplacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

ListenerOptions::ListenerOptions(const QStringList &feedbackModes, QWidget *parent)
    : QGroupBox("Listener", parent)
    , labelFeedback(new QLabel("Feedback"))
    , comboBoxFeedback(new QComboBox)
    , labelListenerScreen(new QLabel("Listener screen"))
    , comboBoxListenerScreen(new ScreenComboBox)
    , checkBoxFullScreen(new QCheckBox("Full screen"))
    , checkBoxShowResult(new QCheckBox("Show the result to the listener"))
    , labelInstructions(new QLabel("Instructions"))
    , lineEditInstructions(new QLineEdit)
{
    // The widgets are created without a parent. The grid is installed on the group, so adding them
    // makes them the group's children, deleted with it.
    auto *g = new QGridLayout(this);
    g->addWidget(labelFeedback, 0, 0);
    g->addWidget(comboBoxFeedback, 0, 1, 1, 2);
    g->addWidget(labelListenerScreen, 1, 0);
    g->addWidget(comboBoxListenerScreen, 1, 1, 1, 2);
    g->addWidget(checkBoxFullScreen, 2, 1, 1, 2);
    g->addWidget(checkBoxShowResult, 3, 1, 1, 2);
    g->addWidget(labelInstructions, 4, 0);
    g->addWidget(lineEditInstructions, 4, 1, 1, 2);
    lineEditInstructions->setObjectName("lineEditInstructions");
    lineEditInstructions->setPlaceholderText("shown to the listener above \"I am ready\"");
    lineEditInstructions->setToolTip("What the listener reads before each run, above "
                                     "\"I am ready\"; empty: nothing.");
    checkBoxShowResult->setChecked(true);
    checkBoxShowResult->setObjectName("checkBoxShowResult");
    comboBoxFeedback->addItems(feedbackModes);
    comboBoxFeedback->setObjectName("comboBoxFeedback");
    comboBoxListenerScreen->setObjectName("comboBoxListenerScreen");
    checkBoxFullScreen->setObjectName("checkBoxFullScreen");
}

// The index counts in feedbackModes as the constructor got it; -1 when nothing is selected.
int ListenerOptions::feedback() const
{
    return comboBoxFeedback->currentIndex();
}

QString ListenerOptions::listenerScreen() const
{
    return comboBoxListenerScreen->choice();
}

bool ListenerOptions::fullScreen() const
{
    return checkBoxFullScreen->isChecked();
}

bool ListenerOptions::showResult() const
{
    return checkBoxShowResult->isChecked();
}

// Trimming makes a field of blanks read as empty, which stands for no instructions.
QString ListenerOptions::instructions() const
{
    return lineEditInstructions->text().trimmed();
}

void ListenerOptions::showInstructions(const QString &text)
{
    lineEditInstructions->setText(text);
}

void ListenerOptions::showChoices(int feedback, const QString &listenerScreen)
{
    // Blocks comboBoxFeedback until the function returns, so setting its index emits no
    // currentIndexChanged.
    const QSignalBlocker block(comboBoxFeedback);
    comboBoxFeedback->setCurrentIndex(feedback);
    comboBoxListenerScreen->setChoice(listenerScreen);
}

void ListenerOptions::showChecks(bool fullScreen, bool showResult)
{
    // setChecked emits toggled when the state changes, but not clicked, which is kept for the
    // user's own action.
    checkBoxFullScreen->setChecked(fullScreen);
    checkBoxShowResult->setChecked(showResult);
}
