#include "geometry.h"
#include "screenchoice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

// The listener window on a second screen, through the real panel and a real
// X server: an Xvfb display holds an Xephyr server of two screens side by
// side (1920 x 1080, then 1366 x 768 to its right), which Qt sees as two
// screens of one desktop. The program runs there (screenrunner) and reports
// where its listener window went. There is no window manager: for full
// screen the window's own request and geometry are what is checked.
class TestListenerScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pureChoice_data();
    void pureChoice();
    void secondScreenWindowed();
    void secondScreenFull();
    void goneScreenFallsBackToPrimary();

private:
    QJsonObject run(const QString &mode);
    // Starts `program` on a free display number from `first` on; the number,
    // or -1.
    int startServer(QProcess &p, const QString &program, const QStringList &args,
                    const QString &display, int first);

    QProcess xvfb, xephyr;
    QString desktop; // Xephyr's display, ":N"
};

namespace {
QRect toRect(const QJsonValue &v)
{
    const QJsonArray a = v.toArray();
    return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
}

QString text(const QRect &r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(1000);
    }
}
} // namespace

int TestListenerScreen::startServer(QProcess &p, const QString &program, const QStringList &args,
                                    const QString &display, int first)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!display.isEmpty())
        env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    for (int n = first; n < first + 40; ++n) {
        // A display in use has its lock file or its socket.
        if (QFileInfo::exists(QString("/tmp/.X%1-lock").arg(n)) ||
            QFileInfo::exists(QString("/tmp/.X11-unix/X%1").arg(n)))
            continue;
        p.start(program, QStringList{QString(":%1").arg(n)} + args);
        if (!p.waitForStarted(5000))
            return -1;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000 && p.state() == QProcess::Running &&
               !QFileInfo::exists(QString("/tmp/.X11-unix/X%1").arg(n)))
            p.waitForFinished(50);
        if (p.state() == QProcess::Running)
            return n;
        // Taken meanwhile by another server: try the next number.
    }
    return -1;
}

void TestListenerScreen::initTestCase()
{
    const int outer = startServer(
        xvfb, "Xvfb", {"-screen", "0", "3400x1200x24", "-nolisten", "tcp"}, QString(), 240);
    QVERIFY2(outer > 0, qPrintable("Xvfb did not start: " + xvfb.readAll()));
    const int inner = startServer(xephyr, "Xephyr",
                                  {"-screen", "1920x1080", "-screen", "1366x768", "+xinerama",
                                   "-extension", "RANDR", "-nolisten", "tcp"},
                                  QString(":%1").arg(outer), outer + 1);
    QVERIFY2(inner > 0, qPrintable("Xephyr did not start: " + xephyr.readAll()));
    desktop = QString(":%1").arg(inner);
}

void TestListenerScreen::cleanupTestCase()
{
    // By their own process ids: the inner server first.
    stop(xephyr);
    stop(xvfb);
}

QJsonObject TestListenerScreen::run(const QString &mode)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", desktop);
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.start(SCREEN_RUNNER, {mode, "-platform", "xcb"});
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(1000);
        qWarning() << "screenrunner did not finish";
        return {};
    }
    const QByteArray out = p.readAllStandardOutput();
    if (p.exitCode() != 0)
        qWarning() << "screenrunner exited with" << p.exitCode() << p.readAllStandardError();
    return QJsonDocument::fromJson(out.trimmed().split('\n').last()).object();
}

void TestListenerScreen::pureChoice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("missing");
    QTest::newRow("primary") << "" << 0 << false;
    QTest::newRow("second") << "DP-2" << 1 << false;
    QTest::newRow("the primary by name") << "HDMI-1" << 0 << false;
    QTest::newRow("gone") << "HDMI-9" << 0 << true;
}

void TestListenerScreen::pureChoice()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(bool, missing);
    const QVector<ScreenInfo> screens = {
        {"HDMI-1", QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1050)},
        {"DP-2", QRect(1920, 0, 1366, 768), QRect(1920, 0, 1366, 768)}};
    bool gone = !missing;
    QCOMPARE(chooseScreen(screens, name, &gone), index);
    QCOMPARE(gone, missing);
    QCOMPARE(chooseScreen({}, name), -1);
    QCOMPARE(screenLabel(1, screens[0]), QString::fromUtf8("1: HDMI-1 1920×1080"));

    // In a window: centred on the screen's available size from its corner;
    // on the primary from the desktop's origin, as before.
    QCOMPARE(listenerWindowGeometry(screens[1], false, false, 0.55, 0.3, QPoint()),
             QRect(1920 + 307, 269, 751, 230));
    QCOMPARE(listenerWindowGeometry(screens[0], true, false, 0.55, 0.3, QPoint()),
             windowGeometry(QSize(1920, 1050), true, 0.55, 0.3, QPoint()));
    QCOMPARE(listenerWindowGeometry(screens[1], false, true, 0.55, 0.3, QPoint()),
             QRect(1920, 0, 1366, 768));
}

void TestListenerScreen::secondScreenWindowed()
{
    const QJsonObject r = run("windowed");
    QVERIFY2(!r.isEmpty(), "no report from the program");
    const QJsonArray screens = r["screens"].toArray();
    QCOMPARE(screens.size(), 2);
    const QString second = screens[1].toObject()["name"].toString();
    QCOMPARE(toRect(screens[1].toObject()["geometry"]), QRect(1920, 0, 1366, 768));
    const QJsonArray items = r["items"].toArray();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].toString(),
             "1: " + screens[0].toObject()["name"].toString() + QString::fromUtf8(" 1920×1080"));
    QCOMPARE(items[1].toString(), "2: " + second + QString::fromUtf8(" 1366×768"));

    QCOMPARE(r["listenerScreen"].toString(), second);
    QCOMPARE(r["screen"].toString(), second);
    // 55 % by 30 % of 1366 x 768, centred on the second screen.
    QCOMPARE(text(toRect(r["geometry"])), text(QRect(1920 + 307, 269, 751, 230)));
    QCOMPARE(r["fullScreen"].toBool(), false);
    QVERIFY2(r["active"].toBool(), "the keys would not reach the listener window");
    QCOMPARE(text(toRect(r["mainAfter"])), text(toRect(r["mainBefore"])));
}

void TestListenerScreen::secondScreenFull()
{
    const QJsonObject r = run("full");
    QVERIFY2(!r.isEmpty(), "no report from the program");
    const QString second = r["screens"].toArray()[1].toObject()["name"].toString();
    QCOMPARE(r["screen"].toString(), second);
    QVERIFY(r["fullScreen"].toBool());
    QVERIFY(r["requestedFullScreen"].toBool());
    QVERIFY2(r["active"].toBool(), "the keys would not reach the listener window");
    QCOMPARE(text(toRect(r["geometry"])), text(QRect(1920, 0, 1366, 768)));
    // The buttons and texts keep their windowed size in the screen's middle.
    QCOMPARE(r["margins"].toArray(), (QJsonArray{307, 269, 308, 269}));
    QCOMPARE(text(toRect(r["mainAfter"])), text(toRect(r["mainBefore"])));
}

void TestListenerScreen::goneScreenFallsBackToPrimary()
{
    const QJsonObject r = run("gone");
    QVERIFY2(!r.isEmpty(), "no report from the program");
    const QJsonObject primary = r["screens"].toArray()[0].toObject();
    QCOMPARE(r["listenerScreen"].toString(), QString("HDMI-9"));
    QCOMPARE(r["screen"].toString(), primary["name"].toString());
    QCOMPARE(text(toRect(r["geometry"])),
             text(windowGeometry(toRect(primary["available"]).size(), true, 0.55, 0.3, QPoint())));
    QVERIFY2(r["log"].toArray().contains(
                 "Listener screen HDMI-9 is not connected; the listener window opens on the "
                 "primary screen"),
             QJsonDocument(r["log"].toArray()).toJson().constData());
}

QTEST_GUILESS_MAIN(TestListenerScreen)
#include "tst_listenerscreen.moc"
