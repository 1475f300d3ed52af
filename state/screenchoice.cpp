/*
 * Finds the listener's screen by name and works out the window's rectangle on it.
 */
#include "screenchoice.h"

#include "geometry.h"

QString screenLabel(int number, const ScreenInfo &screen)
{
    return QString("%1: %2 %3\u00d7%4")
        .arg(number)
        .arg(screen.name)
        .arg(screen.geometry.width())
        .arg(screen.geometry.height());
}

int chooseScreen(const QVector<ScreenInfo> &screens, const QString &name, bool *missing)
{
    if (missing)
        *missing = false;
    if (screens.isEmpty())
        return -1;
    if (name.isEmpty())
        return 0;
    // The first match wins if two screens share a name.
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i].name == name)
            return i;
    if (missing)
        *missing = true;
    return 0;
}

QRect listenerWindowGeometry(const ScreenInfo &screen, bool primary, bool fullScreen,
                             double widthFactor, double heightFactor, const QPoint &current)
{
    if (fullScreen)
        return screen.geometry;
    const QRect r =
        windowGeometry(screen.available.size(), true, widthFactor, heightFactor, current);
    // windowGeometry measures from (0, 0), so another screen's own origin is added: a window at x
    // = 480 on a screen starting at 1920 opens at 2400.
    return primary ? r : r.translated(screen.geometry.topLeft());
}
