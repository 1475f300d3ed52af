#include "listeneroptions.h"
#include "mainwindow.h"
#include "runjournal.h"
#include "subjectwindow.h"
#include "windowplacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QWindow>

// Opens the listener window through the real panel on the X display it is
// started on, and prints what it found as one JSON object. The argument says
// which choice the experimenter makes: "windowed" or "full" (the second
// screen, in a window or full screen) or "gone" (a screen no longer there);
// a second argument keeps the window that many ms (300 by default), for a
// person to take a look.
namespace {
QStringList logged;
void keep(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg)
        logged << text;
}

QJsonArray rect(const QRect &r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString(argv[1]) : QString();
    qInstallMessageHandler(keep);
    QTemporaryDir runs;
    MainWindow w;
    w.runJournal->setFolder(runs.path());
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 3;
    const QRect mainBefore = w.geometry();

    QJsonArray items;
    for (int i = 0; i < w.listenerOptions->comboBoxListenerScreen->count(); ++i)
        items.append(w.listenerOptions->comboBoxListenerScreen->itemText(i));
    if (mode == "gone")
        w.listenerOptions->comboBoxListenerScreen->setChoice("HDMI-9");
    else
        w.listenerOptions->comboBoxListenerScreen->setCurrentIndex(1);
    w.listenerOptions->checkBoxFullScreen->setChecked(mode == "full");
    w.pushButtonView->click();
    w.pushButtonGo->click();
    SubjectWindow *s = w.subjectWindow;
    if (!s || !QTest::qWaitForWindowExposed(s))
        return 4;
    // For the window system to report the final geometry.
    QTest::qWait(argc > 2 ? QString(argv[2]).toInt() : 300);

    QJsonObject out;
    out["items"] = items;
    out["listenerScreen"] = w.data.listenerScreen;
    out["screen"] = s->windowHandle() && s->windowHandle()->screen()
                        ? s->windowHandle()->screen()->name()
                        : QString();
    out["geometry"] = rect(s->geometry());
    out["fullScreen"] = bool(s->windowState() & Qt::WindowFullScreen);
    out["active"] = s->isActiveWindow();
    out["requestedFullScreen"] =
        s->windowHandle() && s->windowHandle()->windowStates().testFlag(Qt::WindowFullScreen);
    const QMargins m = s->gridLayout->contentsMargins();
    out["margins"] = QJsonArray{m.left(), m.top(), m.right(), m.bottom()};
    out["mainBefore"] = rect(mainBefore);
    out["mainAfter"] = rect(w.geometry());
    QJsonArray screens;
    for (const ScreenInfo &i : systemScreens())
        screens.append(QJsonObject{
            {"name", i.name}, {"geometry", rect(i.geometry)}, {"available", rect(i.available)}});
    out["screens"] = screens;
    out["log"] = QJsonArray::fromStringList(logged);
    QTextStream(stdout) << QJsonDocument(out).toJson(QJsonDocument::Compact) << Qt::endl;
    // Gone without closing the listener window, which would ask first.
    return 0;
}
