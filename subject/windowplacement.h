#pragma once

#include "listedchoicebox.h"
#include "screenchoice.h"

#include <QString>
#include <QVector>

class SubjectWindow;

// The screens the system reports now, the primary first, the others in the
// system's order.
QVector<ScreenInfo> systemScreens();

// Opens the listener window on the screen named `screenName` (empty: the
// primary), centred in a window as the window places itself on the primary,
// or filling the screen with its content centred. A screen that is gone is
// logged, and the primary taken.
void placeListenerWindow(SubjectWindow *window, const QString &screenName, bool fullScreen);

// The "Listener screen" row: one item per screen, the primary first (the
// default). Listed afresh when a screen comes or goes and when it opens; a
// chosen screen that is gone stays chosen, shown by its name, so that "Go"
// can say it is missing.
// The choice is the screen's name; empty for the primary.
class ScreenComboBox : public ListedChoiceBox
{
    Q_OBJECT

public:
    explicit ScreenComboBox(QWidget *parent = nullptr);

protected:
    QVector<QPair<QString, QString>> listed() const override;
};
