#include "audiobytes.h"
#include "journal.h"
#include "journalfiles.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "panelmemory.h"
#include "testmain.h"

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
    void commandLineWithoutDisplay_data();
    void commandLineWithoutDisplay();
    void manPageListsTheHelpOptions();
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
// The program's answer to a command line given in a terminal without any
// display: no X or Wayland display, no Qt platform chosen, its settings and
// data in `home`. Status -1: it crashed or did not end.
struct Answer
{
    int status = -1;
    QString out;
    QString err;
};
Answer runWithoutDisplay(const QStringList &args, const QString &home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    p.setProcessEnvironment(env);
    p.start(FDMD_BINARY, args);
    Answer a;
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(3000);
        return a;
    }
    if (p.exitStatus() == QProcess::NormalExit)
        a.status = p.exitCode();
    a.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    a.err = QString::fromLocal8Bit(p.readAllStandardError());
    return a;
}
} // namespace

void TestLaunch::seedPerLaunch_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected"); // empty: any, but new each launch
    QTest::newRow("from the system") << QStringList{} << QString();
    QTest::newRow("asked for") << QStringList{"--seed", "4294967295"} << "4294967295";
    // As a session manager restores a program: Qt's own options reach Qt.
    QTest::newRow("beside Qt's own options")
        << QStringList{"-session", "lab1", "--seed", "17", "-platform", "offscreen"} << "17";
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

// Help, version and mistakes are answered before any window system or sound
// is started: they work without a display, and nothing is kept.
void TestLaunch::commandLineWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // patterns of the whole output
    QTest::addColumn<QString>("err");
    const QString help = "^Usage: \\S*fdmd \\[options\\]\n(.*\n)*  --seed <n> .*\n(.*\n)*$";
    const QString version = QString("^fdmd %1\n$").arg(QRegularExpression::escape(FDMD_VERSION));
    const QString tryHelp = "\nTry 'fdmd --help' for the options\\.\n$";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << help << "^$";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << help << "^$";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << version << "^$";
    QTest::newRow("-v") << QStringList{"-v"} << 0 << version << "^$";
    QTest::newRow("--version beside a seed and Qt's options")
        << QStringList{"--seed", "5", "-style", "Fusion", "--version"} << 0 << version << "^$";
    QTest::newRow("unknown option") << QStringList{"--sed", "5"} << 2 << "^$"
                                    << "^fdmd: Unknown option 'sed'\\." + tryHelp;
    QTest::newRow("unknown single letter") << QStringList{"-x"} << 2 << "^$"
                                           << "^fdmd: Unknown option 'x'\\." + tryHelp;
    QTest::newRow("an argument, not an option")
        << QStringList{"results.txt"} << 2 << "^$"
        << "^fdmd: unexpected argument 'results.txt'; the program takes options only\\." + tryHelp;
    QTest::newRow("seed without its value") << QStringList{"--seed"} << 2 << "^$"
                                            << "^fdmd: Missing value after '--seed'\\." + tryHelp;
    QTest::newRow("seed not a number")
        << QStringList{"--seed", "twelve"} << 2 << "^$"
        << "^--seed needs a whole number from 0 to 4294967295, not twelve\n$";
}

void TestLaunch::commandLineWithoutDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir home;
    const Answer a = runWithoutDisplay(args, home.path());
    const QString seen =
        QString("status %1\nstdout:\n%2\nstderr:\n%3").arg(a.status).arg(a.out, a.err);
    QVERIFY2(a.status == status, qPrintable(seen));
    QVERIFY2(QRegularExpression(out).match(a.out).hasMatch(), qPrintable(seen));
    QVERIFY2(QRegularExpression(err).match(a.err).hasMatch(), qPrintable(seen));
    const QStringList kept =
        QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY2(kept.isEmpty(), qPrintable(kept.join(", ")));
}

namespace {
// "-h, --help" and "--seed <n>" as "-h", "--help", "--seed n".
QStringList optionItems(QString names)
{
    names.replace(QRegularExpression("<(\\w+)>"), "\\1");
    QStringList items;
    for (const QString &item : names.split(','))
        items << item.simplified();
    return items;
}
} // namespace

// The manual page's OPTIONS are the options of --help, each with the same
// value name, and its header carries the program's version.
void TestLaunch::manPageListsTheHelpOptions()
{
    QTemporaryDir home;
    const Answer help = runWithoutDisplay({"--help"}, home.path());
    QCOMPARE(help.status, 0);
    QStringList fromHelp;
    const QRegularExpression helpLine("^  (-\\S.*?)(\\s{2,}|$)");
    bool inOptions = false;
    for (const QString &line : help.out.split('\n')) {
        if (line == "Options:")
            inOptions = true;
        else if (inOptions && helpLine.match(line).hasMatch())
            fromHelp << optionItems(helpLine.match(line).captured(1));
    }
    QVERIFY2(fromHelp.contains("--seed n"), qPrintable(help.out));

    QFile page(FDMD_MAN_PAGE);
    QVERIFY2(page.open(QIODevice::ReadOnly | QIODevice::Text), FDMD_MAN_PAGE);
    const QStringList lines = QString::fromUtf8(page.readAll()).split('\n');
    QVERIFY2(
        lines.contains(QString(".TH FDMD 1 \"\" \"fdmd %1\" \"User Commands\"").arg(FDMD_VERSION)),
        qPrintable(lines.mid(0, 5).join('\n')));
    QStringList fromPage;
    const int options = lines.indexOf(".SH OPTIONS");
    QVERIFY(options >= 0);
    for (int i = options + 1; i + 1 < lines.size() && !lines[i].startsWith(".SH"); ++i) {
        if (lines[i] != ".TP")
            continue;
        QString item = lines[i + 1];
        item.remove(QRegularExpression("^\\.[A-Z]+\\s+")).remove('"');
        item.replace("\\-", "-").remove(QRegularExpression("\\\\f[BIRP]"));
        fromPage << optionItems(item);
    }
    fromHelp.sort();
    fromPage.sort();
    QCOMPARE(fromPage, fromHelp);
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

FDMD_TEST_MAIN(TestLaunch)
#include "tst_launch.moc"
