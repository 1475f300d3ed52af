#include "audiobytes.h"
#include "mainwindow.h"
#include "modalanswer.h"

#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

// The program as launched, and a main window with no sound server at all
// (this test runs with PULSE_SERVER pointing nowhere).
class TestLaunch : public QObject
{
    Q_OBJECT
private slots:
    void seedPerLaunch_data();
    void seedPerLaunch();
    void badSeedRefused();
    void goWithoutSoundServer();
};

namespace {
// Starts the program, waits for its "random seed: N" line and stops it. 0 and
// the log in *log when no such line came.
QString launchSeed(const QStringList &args, QString *log = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(FDMD_BINARY, args);
    QString out;
    const QRegularExpression line("random seed: (\\d+)");
    QRegularExpressionMatch m;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000 && !(m = line.match(out)).hasMatch() &&
           p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        out += QString::fromLocal8Bit(p.readAll());
    }
    p.kill();
    p.waitForFinished(3000);
    if (log)
        *log = out;
    return m.hasMatch() ? m.captured(1) : QString();
}
} // namespace

void TestLaunch::seedPerLaunch_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected"); // empty: any, but new each launch
    QTest::newRow("from the system") << QStringList{} << QString();
    QTest::newRow("asked for") << QStringList{"--seed", "4294967295"} << "4294967295";
}

void TestLaunch::seedPerLaunch()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    QString log;
    const QString first = launchSeed(args, &log);
    QVERIFY2(!first.isEmpty(), qPrintable("no seed logged:\n" + log));
    const QString second = launchSeed(args);
    if (expected.isEmpty()) {
        QVERIFY2(first != second, qPrintable("two launches logged the seed " + first));
    } else {
        QCOMPARE(first, expected);
        QCOMPARE(second, expected);
    }
}

void TestLaunch::badSeedRefused()
{
    QProcess p;
    p.start(FDMD_BINARY, {"--seed", "-3"});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 2);
}

void TestLaunch::goWithoutSoundServer()
{
    MainWindow w;
    w.show();
    w.pushButtonView->click();
    ModalAnswer boxes;
    w.pushButtonGo->click();
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    QCOMPARE(boxes.seen()[0].text, noOutputDeviceText(40000));
    QVERIFY(!w.subjectWindow);
    QVERIFY(w.isEnabled());
}

QTEST_MAIN(TestLaunch)
#include "tst_launch.moc"
