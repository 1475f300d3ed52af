#include "windowplacement.h"

#include "subjectwindow.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QWindow>

namespace {
QList<QScreen *> orderedScreens()
{
    QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary && screens.removeOne(primary))
        screens.prepend(primary);
    return screens;
}

ScreenInfo info(const QScreen *s)
{
    return {s->name(), s->geometry(), s->availableGeometry()};
}
} // namespace

QVector<ScreenInfo> systemScreens()
{
    QVector<ScreenInfo> out;
    for (const QScreen *s : orderedScreens())
        out.append(info(s));
    return out;
}

void placeListenerWindow(SubjectWindow *window, const QString &screenName, bool fullScreen)
{
    const QList<QScreen *> screens = orderedScreens();
    QVector<ScreenInfo> infos;
    for (const QScreen *s : screens)
        infos.append(info(s));
    bool missing = false;
    const int i = chooseScreen(infos, screenName, &missing);
    if (missing)
        qWarning().noquote() << "Listener screen" << screenName
                             << "is not connected; the listener window opens on the primary screen";
    if (i < 0) {
        // No screen reported at all: the window places itself as it can.
        window->show();
        return;
    }
    const bool primary = i == 0;
    if (!primary || fullScreen) {
        window->winId(); // creates the native window, whose screen is set next
        if (QWindow *handle = window->windowHandle())
            handle->setScreen(screens[i]);
    }
    if (fullScreen) {
        // Without a window manager to honour the request, the geometry alone
        // fills the screen.
        window->centreContent(infos[i].geometry.size());
        window->setGeometry(infos[i].geometry);
        window->showFullScreen();
        window->activateWindow();
        return;
    }
    // On the primary the window keeps the place it gave itself.
    if (!primary)
        window->setGeometry(listenerWindowGeometry(infos[i], false, false,
                                                   window->windowWidthFactor,
                                                   window->windowHeightFactor, window->pos()));
    window->show();
    // The keys go to the active window; the locked main window has no use
    // for them.
    window->activateWindow();
}

ScreenComboBox::ScreenComboBox(QWidget *parent)
    : ListedChoiceBox(QString(), parent)
{
    refresh();
    connect(qApp, &QGuiApplication::screenAdded, this, &ScreenComboBox::refresh);
    connect(qApp, &QGuiApplication::screenRemoved, this, &ScreenComboBox::refresh);
}

QVector<QPair<QString, QString>> ScreenComboBox::listed() const
{
    QVector<QPair<QString, QString>> items;
    const QVector<ScreenInfo> screens = systemScreens();
    for (int i = 0; i < screens.size(); ++i)
        items.append({screenLabel(i + 1, screens[i]), screens[i].name});
    return items;
}
