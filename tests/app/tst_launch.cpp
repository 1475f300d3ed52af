#include "audiobytes.h"
#include "journal.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "panelmemory.h"

#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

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
    void panelRememberedAcrossLaunches();
    void signalDuringModalBox();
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
// Runs the program with its settings and data in `home`, waits for its first
// line, ends it with SIGTERM as a logout would, and returns its log; empty
// when it did not end by itself with status 0 after the signal.
QString launchAndTerminate(const QString &home, int waitMs = 0, int expectedStatus = 0)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(FDMD_BINARY, QStringList{});
    QString out;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000 && !out.contains("random seed:") &&
           p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        out += QString::fromLocal8Bit(p.readAll());
    }
    QTest::qWait(waitMs);
    p.terminate();
    const bool ended = p.waitForFinished(10000);
    out += QString::fromLocal8Bit(p.readAll());
    if (!ended || p.exitStatus() != QProcess::NormalExit || p.exitCode() != expectedStatus) {
        qWarning().noquote() << "launch did not end by itself:" << out;
        p.kill();
        p.waitForFinished(3000);
        return QString();
    }
    return out;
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

// The panel a launch leaves is the one the next launch shows: kept in the
// program's settings when it ends (here by SIGTERM), restored after its
// window is built; values that no longer pass are replaced, without a box.
void TestLaunch::panelRememberedAcrossLaunches()
{
    QTemporaryDir home;
    const QString conf = home.path() + "/config/fdmd/fdmd.conf";
    const PanelState left = {
        {"lineEditSubCode", "L07"},        {"lineEditFs", "44100"},
        {"comboBoxSoundType", "sinusoid"}, {"comboBoxMainParameter", "carrier frequency"},
        {"checkBoxSaveData", true},        {"lineEditFilePath", home.path() + "/results"},
        {"lineEditNReversals", "500"}, // out of range since
        {"comboBoxNoise", "pink"},     // never a choice
    };
    {
        // As a launch of an older version left it.
        QSettings s(conf, QSettings::IniFormat);
        PanelMemory(&s).save(left);
    }

    const QString first = launchAndTerminate(home.path());
    QVERIFY(!first.isEmpty());
    QVERIFY2(first.contains("Remembered panel: lineEditNReversals \"500\" replaced by its "
                            "default \"14\""),
             qPrintable(first));
    QVERIFY2(first.contains("Remembered panel: comboBoxNoise \"pink\" replaced by its default"),
             qPrintable(first));
    PanelState afterFirst;
    {
        QSettings s(conf, QSettings::IniFormat);
        afterFirst = PanelMemory(&s).load();
    }
    QCOMPARE(afterFirst.value("lineEditSubCode").toString(), QString("L07"));
    QCOMPARE(afterFirst.value("lineEditFs").toString(), QString("44100"));
    QCOMPARE(afterFirst.value("comboBoxSoundType").toString(), QString("sinusoid"));
    QCOMPARE(afterFirst.value("comboBoxMainParameter").toString(), QString("carrier frequency"));
    QCOMPARE(afterFirst.value("checkBoxSaveData").toString(), QString("true"));
    QCOMPARE(afterFirst.value("lineEditFilePath").toString(), home.path() + "/results");
    QCOMPARE(afterFirst.value("lineEditNReversals").toString(), QString("14"));
    QCOMPARE(afterFirst.value("comboBoxNoise").toString(), QString("new in every interval"));
    // The frequency discrimination start values, as choosing it sets them.
    QCOMPARE(afterFirst.value("lineEditCfDev").toString(), QString("950.00"));
    QVERIFY(afterFirst.contains("comboBoxEar"));
    QVERIFY(!afterFirst.contains("lineEditFileName"));

    const QString second = launchAndTerminate(home.path());
    QVERIFY(!second.isEmpty());
    QVERIFY2(!second.contains("replaced"), qPrintable(second));
    QVERIFY2(second.contains("Remembered panel: lineEditSubCode \"L07\""), qPrintable(second));
    QVERIFY2(second.contains("Remembered panel: comboBoxMainParameter \"carrier frequency\""),
             qPrintable(second));
    QSettings s(conf, QSettings::IniFormat);
    QCOMPARE(PanelMemory(&s).load(), afterFirst);
}

// A modal box cannot be left in order (a save dialog asks until answered):
// a signal while the "Interrupted run" box is up keeps the panel and ends the
// program at once, as the signal would have, and the journal stays.
void TestLaunch::signalDuringModalBox()
{
    QTemporaryDir home;
    const QString runs = home.path() + "/data/fdmd/runs";
    QVERIFY(QDir().mkpath(runs));
    Data d;
    d.subCode = "JRN01";
    Record r;
    r.parameterValue = 0.5;
    r.stimPosition = 2;
    r.response = 2;
    r.correctness = true;
    r.reactionTime = 700;
    d.records.append(r);
    JournalStart start;
    start.started = QDateTime::currentDateTime().addSecs(-60);
    start.programVersion = "0.6.2";
    const QString journal = newJournalPath(runs, d.subCode, start.started);
    {
        QFile f(journal);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(journalHeaderLine(d, start) + "\n" + journalTrialLine(d) + "\n");
    }
    {
        QSettings s(home.path() + "/config/fdmd/fdmd.conf", QSettings::IniFormat);
        PanelMemory(&s).save({{"lineEditSubCode", "MODAL"}});
    }
    // The box comes as soon as the event loop runs; the signal well after.
    const QString log = launchAndTerminate(home.path(), 2000, 128 + SIGTERM);
    QVERIFY(!log.isEmpty());
    QVERIFY(QFile::exists(journal));
    QSettings s(home.path() + "/config/fdmd/fdmd.conf", QSettings::IniFormat);
    const PanelState kept = PanelMemory(&s).load();
    QCOMPARE(kept.value("lineEditSubCode").toString(), QString("MODAL"));
    QVERIFY(kept.contains("lineEditFs"));
}

QTEST_MAIN(TestLaunch)
#include "tst_launch.moc"
