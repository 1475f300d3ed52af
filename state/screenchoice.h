#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>

// Which screen the listener window opens on. Screens are kept by the name the
// system gives them (e.g. "HDMI-1"), so that a screen unplugged later is
// noticed at "Go" rather than another one taken in its place.

// A screen as the system reports it; geometry in the desktop's coordinates.
struct ScreenInfo
{
    QString name;
    QRect geometry;
    QRect available; // without panels and docks
};

// The "Listener screen" row's text of the screen at `number` (1 for the
// primary): "1: HDMI-1 1920×1080".
QString screenLabel(int number, const ScreenInfo &screen);

// The index in `screens` (the primary first) of the screen named `name`: 0,
// the primary, for an empty name, and also when no screen has that name, in
// which case *missing is set. -1 when there is no screen at all.
int chooseScreen(const QVector<ScreenInfo> &screens, const QString &name, bool *missing = nullptr);

// Where the listener window goes on `screen`. Full screen: the whole screen.
// In a window: the size and place windowGeometry gives for the screen's
// available size, measured from the screen's top-left corner; on the primary
// (`primary`) from the desktop's origin, as it always was.
QRect listenerWindowGeometry(const ScreenInfo &screen, bool primary, bool fullScreen,
                             double widthFactor, double heightFactor, const QPoint &current);
