#include "blockfixture.h"
#include "blockrun.h"
#include "blocksession.h"
#include "blocktab.h"
#include "description.h"
#include "filedialoganswer.h"
#include "interruptedrun.h"
#include "journal.h"
#include "journalfiles.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "playbackchecker.h"
#include "runjournal.h"
#include "runstatus.h"
#include "subjectwindow.h"
#include "testmain.h"
#include "toolkit.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtTest>

#include <algorithm>

// Blocks of runs through the real program and the sound server: "Run block"
// on the Block tab, a simulated listener who answers every trial and takes
// every break, and the files the block leaves.
class TestBlockRun : public QObject
{
    Q_OBJECT
private slots:
    void shuffledBlock();
    void interleavedBlock();
    void refusedBlock_data();
    void refusedBlock();
    void unwritableResults_data();
    void unwritableResults();
    void killedBlockIsResumed_data();
    void killedBlockIsResumed();
};

namespace {
using namespace BlockFixture;

void setUp(MainWindow &w, const QTemporaryDir &dir)
{
    BlockFixture::setUp(w, dir.filePath("runs"), dir.filePath("results"));
}

// Plays the block from "Run block" until its last run has ended; the breaks'
// texts in *breaks.
bool playBlock(MainWindow &w, QStringList *breaks)
{
    QSignalSpy done(&w, &MainWindow::doneDataCollection);
    auto *listener = new Listener(w);
    w.blockSession->tab()->pushButtonRunBlock->click();
    const bool ended = QTest::qWaitFor([&] { return done.count() == 1; }, 120000);
    // The first "I am ready" is the block's start, no break.
    *breaks = listener->breaks.mid(1);
    delete listener;
    return ended;
}

QJsonObject readJson(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                       : QJsonObject();
}

// The deviant's depth (%) a described run started from.
double startDepth(const QJsonObject &description)
{
    const QJsonObject settings = description.value("settings").toObject();
    return settings.value("deviant").toObject().value("modulationDepthPercent").toDouble();
}

// The results files of a block in the order of their runs (the "_runNN"
// before ".txt"; the condition's name comes before it).
QStringList runFilesInOrder(const QDir &results)
{
    QStringList files = results.entryList({"*.txt"}, QDir::Files);
    std::sort(files.begin(), files.end(),
              [](const QString &a, const QString &b) { return a.right(9) < b.right(9); });
    return files;
}

int resultRows(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().count('\n') - 1; // the header line
}
} // namespace

void TestBlockRun::shuffledBlock()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MainWindow w;
    w.show();
    setUp(w, dir);
    w.blockSession->tab()->setBlock(twoConditions(w.data, BlockOrder::Shuffled, 2));

    QStringList breaks;
    QVERIFY2(playBlock(w, &breaks), "the block did not end");
    QCOMPARE(breaks, QStringList({breakText(1, 4), breakText(2, 4), breakText(3, 4)}));
    QCOMPARE(breaks.first(), QString("Run 1 of 4 done. Take a break, then press \"I am ready\"."));

    const QDir results(dir.filePath("results"));
    const QStringList files = runFilesInOrder(results);
    QCOMPARE(files.size(), 4);
    QString id;
    QStringList sequence;
    QMap<QString, int> repetitionsSeen;
    for (int i = 1; i <= 4; ++i) {
        const QString name = files.value(i - 1);
        QVERIFY2(name.startsWith("BLK01_") && name.endsWith(QString("_run0%1.txt").arg(i)),
                 qPrintable(name));
        const QJsonObject d = readJson(results.filePath(name).replace(".txt", ".json"));
        const QJsonObject b = d.value("block").toObject();
        QCOMPARE(b.value("index").toInt(), i);
        QCOMPARE(b.value("of").toInt(), 4);
        QCOMPARE(b.value("order").toString(), QString("shuffled"));
        QCOMPARE(b.value("name").toString(), QString("test block"));
        if (i == 1) {
            id = b.value("id").toString();
            for (const QJsonValue &v : b.value("sequence").toArray())
                sequence << v.toString();
        }
        QVERIFY(!id.isEmpty());
        QCOMPARE(b.value("id").toString(), id);
        const QString condition = b.value("condition").toString();
        QCOMPARE(condition, sequence.value(i - 1));
        QCOMPARE(name, QString("BLK01_test001_%1_run0%2.txt").arg(condition).arg(i));
        QCOMPARE(b.value("repetition").toInt(), ++repetitionsSeen[condition]);
        // Each run started where its condition starts, and its rows are its trials.
        QCOMPARE(startDepth(d), condition == "A" ? 50.0 : 40.0);
        QCOMPARE(d.value("completed").toBool(), true);
        QCOMPARE(resultRows(results.filePath(name)), d.value("trials").toInt());
        QVERIFY(d.value("trials").toInt() > 4);
    }
    QStringList sorted = sequence;
    sorted.sort();
    QCOMPARE(sorted, QStringList({"A", "A", "B", "B"}));
    // Every run saved: no journal is left.
    QCOMPARE(QDir(dir.filePath("runs")).entryList({"*.jsonl"}, QDir::Files), QStringList());
    QVERIFY(!w.blockSession->isRunning());
}

void TestBlockRun::interleavedBlock()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MainWindow w;
    w.show();
    setUp(w, dir);
    const Block block = twoConditions(w.data, BlockOrder::Interleaved, 1);
    w.blockSession->tab()->setBlock(block);

    QStringList breaks;
    QVERIFY2(playBlock(w, &breaks), "the block did not end");
    QCOMPARE(breaks, QStringList()); // one session: no break
    // The last trial's check comes back after the block's end, the
    // recording stopping with it: it leaves the block's lines as they are.
    QTRY_VERIFY_WITH_TIMEOUT(!w.playbackChecker->recording(), 5000);

    const QDir results(dir.filePath("results"));
    const QStringList files = runFilesInOrder(results);
    QCOMPARE(files.size(), 2);
    QMap<int, QString> trackOfTrial;
    QStringList ends;
    QStringList reversalMeans; // as each track's analysis line gives it
    QStringList trackSeries;
    for (int i = 1; i <= 2; ++i) {
        const QString name = files.value(i - 1);
        QVERIFY2(name.endsWith(QString("_run0%1.txt").arg(i)), qPrintable(name));
        const QJsonObject d = readJson(results.filePath(name).replace(".txt", ".json"));
        const QJsonObject b = d.value("block").toObject();
        QCOMPARE(b.value("order").toString(), QString("interleaved"));
        QCOMPARE(b.value("index").toInt(), i);
        const QString condition = b.value("condition").toString();
        QCOMPARE(condition, QString(i == 1 ? "A" : "B"));
        QCOMPARE(d.value("completed").toBool(), true);
        // Its own trials only, in order, each with its place in the block.
        const QJsonArray numbers =
            d.value("interleaving").toObject().value("blockTrials").toArray();
        QCOMPARE(numbers.size(), d.value("trials").toInt());
        QCOMPARE(resultRows(results.filePath(name)), numbers.size());
        int before = 0;
        for (const QJsonValue &v : numbers) {
            QVERIFY(v.toInt() > before);
            before = v.toInt();
            QVERIFY2(!trackOfTrial.contains(before), "a block trial in two tracks");
            trackOfTrial[before] = condition;
        }
        QCOMPARE(startDepth(d), condition == "A" ? 50.0 : 40.0);
        trackSeries << QString("%1 1: %2").arg(condition).arg(numbers.size());
        // One precision for a threshold on every line but the listener's
        // result of a run of its own: one decimal in %.
        ends << condition + ": " + QString::number(d.value("threshold").toDouble(), 'f', 1) + " %";
        reversalMeans << QString("Reversal mean %1 %")
                             .arg(d["analysis"]["reversalMean"].toDouble(), 0, 'f', 1);
    }
    // Every answered trial is in exactly one track, numbered 1 to n.
    QCOMPARE(trackOfTrial.firstKey(), 1);
    QCOMPARE(trackOfTrial.lastKey(), trackOfTrial.size());
    // Never more than two in a row from one track while the other is open.
    const QList<QString> order = trackOfTrial.values();
    const int lastA = order.lastIndexOf("A"), lastB = order.lastIndexOf("B");
    for (int k = 2; k < qMin(lastA, lastB); ++k)
        QVERIFY2(!(order[k] == order[k - 1] && order[k] == order[k - 2]),
                 qPrintable(QString("three in a row at block trial %1").arg(k + 1)));
    QCOMPARE(w.subjectWindow->labelThreshold->text(), ends.join("\n"));
    // Under the charts each track's lines under its name: its result, then
    // its own analysis.
    const QStringList lines = w.runStatus->labelProgress->text().split('\n');
    QStringList names, means;
    for (const QString &line : lines) {
        if (line.contains(": Threshold "))
            names << line.section(':', 0, 0);
        else if (line.startsWith("Reversal mean "))
            means << line.section(" of ", 0, 0);
    }
    QCOMPARE(names, (QStringList{"A 1", "B 1"}));
    QCOMPARE(means, reversalMeans);
    QCOMPARE(w.runStatus->labelAnalysis->text(), QString());
    // The trend shows one series per track, each with all its trials.
    QStringList shown;
    for (QtCharts::QAbstractSeries *s : w.chartTrend->series()) {
        auto *line = qobject_cast<QtCharts::QLineSeries *>(s);
        if (line && line->isVisible())
            shown << QString("%1: %2").arg(line->name()).arg(line->count());
    }
    QCOMPARE(shown, trackSeries);
    QCOMPARE(QDir(dir.filePath("runs")).entryList({"*.jsonl"}, QDir::Files), QStringList());
}

void TestBlockRun::refusedBlock_data()
{
    QTest::addColumn<int>("conditions");
    QTest::addColumn<bool>("clipB");
    QTest::addColumn<QString>("problem");
    QTest::newRow("no condition") << 0 << false << "The block cannot run.\n";
    QTest::newRow("a condition beyond full scale")
        << 2 << true << "The block cannot run.\nCondition 2 (\"B\"): ";
}

// Every condition is checked before anything starts: one box, no listener
// window, no journal.
void TestBlockRun::refusedBlock()
{
    QFETCH(int, conditions);
    QFETCH(bool, clipB);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    MainWindow w;
    w.show();
    setUp(w, dir);
    Block block = twoConditions(w.data, BlockOrder::AsListed, 1);
    block.conditions.resize(conditions);
    if (clipB) {
        // At full scale with its peak not held to it: 40 % modulation is
        // 1.4 times full scale.
        block.conditions[1].settings.levelDbFs = 0.0;
        block.conditions[1].settings.normalizePeak = false;
    }
    w.blockSession->tab()->setBlock(block);
    ModalAnswer boxes;
    w.blockSession->tab()->pushButtonRunBlock->click();
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    QVERIFY2(boxes.seen()[0].text.startsWith(problem), qPrintable(boxes.seen()[0].text));
    QVERIFY(!w.subjectWindow);
    QVERIFY(!w.blockSession->isRunning());
    QVERIFY(w.isEnabled());
    QVERIFY(listJournals(dir.filePath("runs")).isEmpty());
}

// A results file that cannot be written stops the block after that run, in
// one box naming the path; its trials stay in the journal, offered at once
// as the block's interrupted run.
void TestBlockRun::unwritableResults_data()
{
    QTest::addColumn<QString>("folder"); // below the test's folder, or absolute
    QTest::newRow("a file where the folder would be") << "taken/results";
    QTest::newRow("a folder nothing can be written in") << "/proc/fdmd-results";
}

// The block stops with one box naming the file; its run, offered at once as
// interrupted and saved from there, keeps its name and its place in the
// block, through a dialog that opens where something can be written.
void TestBlockRun::unwritableResults()
{
    QFETCH(QString, folder);
    QTemporaryDir dir;
    QFile blocker(dir.filePath("taken"));
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder would be
    blocker.close();
    const QString results = folder.startsWith('/') ? folder : dir.filePath(folder);
    MainWindow w;
    w.show();
    setUp(w, dir);
    w.lineEditFilePath->setText(results);
    w.pushButtonView->click();
    w.blockSession->tab()->setBlock(twoConditions(w.data, BlockOrder::AsListed, 1));
    ModalAnswer boxes;
    boxes.setAnswerTexts({"OK", "Save"});
    const QString saved = dir.filePath("saved/BLK01_test001_A_run01.txt");
    FileDialogAnswer dialogs({saved});
    Listener listener(w);
    w.blockSession->tab()->pushButtonRunBlock->click();
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(saved); }, 60000));
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    QVERIFY2(boxes.seen()[0].text.contains(results + "/BLK01_test001_A_run01.txt"),
             qPrintable(boxes.seen()[0].text));
    QCOMPARE(boxes.seen()[1].title, QString("Interrupted run"));
    QVERIFY2(boxes.seen()[1].text.contains("Block \"test block\": run 1 of 2 (A)."),
             qPrintable(boxes.seen()[1].text));
    QVERIFY(!w.blockSession->isRunning());
    QVERIFY(!w.subjectWindow->isVisible());

    QCOMPARE(dialogs.seen().size(), 1);
    const QFileInfo proposed(dialogs.seen()[0].proposed);
    QCOMPARE(proposed.fileName(), QString("BLK01_test001_A_run01.txt"));
    QVERIFY2(!proposed.path().startsWith(results) && !proposed.path().startsWith("/proc"),
             qPrintable(proposed.path()));
    const QJsonObject d = readJson(dir.filePath("saved/BLK01_test001_A_run01.json"));
    const QJsonObject b = d.value("block").toObject();
    QCOMPARE(b.value("name").toString(), QString("test block"));
    QCOMPARE(b.value("index").toInt(), 1);
    QCOMPARE(b.value("condition").toString(), QString("A"));
    QCOMPARE(d.value("completed").toBool(), true);
    QVERIFY(d.value("trials").toInt() > 4);
    QCOMPARE(resultRows(saved), d.value("trials").toInt());
    QCOMPARE(listJournals(dir.filePath("runs")), QStringList());
}

namespace {
// Each results file of `folder` by name: its rows without the reaction time
// (the values, positions, answers and correctness).
QMap<QString, QList<QByteArray>> blockTrials(const QString &folder)
{
    QMap<QString, QList<QByteArray>> files;
    const QDir d(folder);
    for (const QString &name : d.entryList({"*.txt"}, QDir::Files, QDir::Name)) {
        QFile f(d.filePath(name));
        f.open(QIODevice::ReadOnly);
        for (const QByteArray &line : f.readAll().split('\n').mid(1))
            if (!line.trimmed().isEmpty())
                files[name] << line.trimmed().split('\t').mid(0, 4).join('\t');
    }
    return files;
}

// The block of the runner, played whole in this process.
QMap<QString, QList<QByteArray>> uninterruptedBlock(BlockOrder order, const QTemporaryDir &dir)
{
    seedRandom(11);
    MainWindow w;
    w.show();
    BlockFixture::setUp(w, dir.filePath("runs-whole"), dir.filePath("whole"));
    w.blockSession->tab()->setBlock(twoConditions(w.data, order, 2));
    QSignalSpy done(&w, &MainWindow::doneDataCollection);
    Listener listener(w);
    w.blockSession->tab()->pushButtonRunBlock->click();
    if (!QTest::qWaitFor([&] { return done.count() == 1; }, 180000))
        return {};
    return blockTrials(dir.filePath("whole"));
}
} // namespace

void TestBlockRun::killedBlockIsResumed_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("answers");
    QTest::addColumn<QString>("offered");
    // In the second of four runs; interleaved, when every track has begun.
    QTest::newRow("shuffled") << "shuffled" << 13 << "Block \"test block\": run 2 of 4";
    QTest::newRow("interleaved") << "interleaved" << 12 << "interleaved block was interrupted";
}

// The program is killed with SIGKILL in the middle of a block; started
// again, it offers the block, resumes it and ends it with the very files an
// uninterrupted block of the same seed leaves.
void TestBlockRun::killedBlockIsResumed()
{
    QFETCH(QString, order);
    QFETCH(int, answers);
    QFETCH(QString, offered);
    BlockOrder o = BlockOrder::AsListed;
    QVERIFY(blockOrderFromName(order, o));
    QTemporaryDir dir;
    const QString runs = dir.filePath("runs");
    QProcess victim;
    victim.setStandardErrorFile(QProcess::nullDevice());
    victim.start(BLOCK_RUNNER, {runs, dir.filePath("results"), order, QString::number(answers)});
    QVERIFY(victim.waitForStarted(5000));
    QByteArray said;
    QElapsedTimer t;
    t.start();
    while (!said.contains("PLAYING") && t.elapsed() < 90000 &&
           victim.state() == QProcess::Running) {
        victim.waitForReadyRead(100);
        said += victim.readAllStandardOutput();
    }
    QVERIFY2(said.contains("PLAYING " + QByteArray::number(answers)), said.constData());
    victim.kill(); // SIGKILL: no handler, no clean-up
    QVERIFY(victim.waitForFinished(5000));
    QVERIFY(!listJournals(runs).isEmpty());

    {
        MainWindow w;
        w.runJournal->setFolder(runs);
        w.show();
        ModalAnswer boxes;
        boxes.setAnswerTexts({"Resume"});
        offerInterruptedRunsIn(w);
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen()[0].title, QString("Interrupted run"));
        QVERIFY2(boxes.seen()[0].text.contains(offered), qPrintable(boxes.seen()[0].text));
        QVERIFY(w.subjectWindow);
        QVERIFY(w.blockSession->isRunning());
        QSignalSpy done(&w, &MainWindow::doneDataCollection);
        Listener listener(w);
        QVERIFY(QTest::qWaitFor([&] { return done.count() == 1; }, 180000));
        QVERIFY(listJournals(runs).isEmpty());
        // Every run's threshold in the Block tab, those finished before the
        // kill too, as its description holds it.
        const QDir results(dir.filePath("results"));
        const QString id = readJson(results.filePath(results.entryList({"*.json"}).value(0)))
                               .value("block")
                               .toObject()
                               .value("id")
                               .toString();
        const QMap<int, QString> described = describedRunThresholds(results.path(), id);
        const QTableWidget *table = w.blockSession->tab()->tableRuns;
        QCOMPARE(described.size(), table->rowCount());
        for (int r = 0; r < table->rowCount(); ++r)
            QCOMPARE(table->item(r, 3)->text(), described.value(r + 1));
    }
    const auto resumed = blockTrials(dir.filePath("results"));
    const auto whole = uninterruptedBlock(o, dir);
    QCOMPARE(resumed.keys(), whole.keys());
    QCOMPARE(resumed.size(), 4);
    for (const QString &name : whole.keys())
        QCOMPARE(resumed.value(name), whole.value(name));
}

FDMD_TEST_MAIN(TestBlockRun)
#include "tst_blockrun.moc"
