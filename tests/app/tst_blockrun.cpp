#include "blockrun.h"
#include "blocksession.h"
#include "blocktab.h"
#include "description.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "runjournal.h"
#include "subjectwindow.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Blocks of runs through the real program and the sound server: "Run block"
// on the Block tab, a simulated listener who answers every trial and takes
// every break, and the files the block leaves.
class TestBlockRun : public QObject
{
    Q_OBJECT
private slots:
    void shuffledBlock();
};

namespace {
constexpr double kHeardAbove = 0.3;

// Short sounds and four reversals; results and journals in `dir`.
void setUp(MainWindow &w, const QTemporaryDir &dir)
{
    w.runJournal->setFolder(dir.filePath("runs"));
    w.lineEditDurStd->setText("50");
    w.lineEditDurDev->setText("50");
    w.lineEditSilentInterval->setText("50");
    w.lineEditNReversals->setText("4");
    w.lineEditNReversalsToCalc->setText("2");
    w.lineEditSubCode->setText("BLK01");
    w.lineEditFilePath->setText(dir.filePath("results"));
    w.checkBoxSaveData->setChecked(true);
    w.pushButtonView->click();
}

// Two conditions of the panel's settings: "A" starts at 50 % depth, "B" at
// 40 %, each run `repetitions` times.
Block twoConditions(const Data &panel, BlockOrder order, int repetitions)
{
    Block b;
    b.name = "test block";
    b.order = order;
    for (const auto &[name, start] : {std::pair<QString, double>{"A", 0.5}, {"B", 0.4}}) {
        BlockCondition c;
        c.name = name;
        c.repetitions = repetitions;
        c.settings = panel;
        c.settings.md[1] = start;
        c.settings.resetMdFd = false;
        b.conditions.append(c);
    }
    return b;
}

// Answers every trial (the deviant heard above kHeardAbove) and takes every
// break, noting its text, until the block's last run has ended.
bool playBlock(MainWindow &w, QStringList *breaks)
{
    const auto answer = QObject::connect(&w, &MainWindow::soundPlaying, &w, [&w](int i) {
        if (i != -1)
            return;
        const int choice =
            w.data.md[1] > kHeardAbove ? w.data.stimPosition : 5 - w.data.stimPosition;
        SubjectWindow *s = w.subjectWindow;
        QTimer::singleShot(0, s, [s, choice] {
            (choice == 2 ? s->pushButtonChoice2 : s->pushButtonChoice3)->click();
        });
    });
    QSignalSpy done(&w, &MainWindow::doneDataCollection);
    w.blockSession->tab()->pushButtonRunBlock->click();
    SubjectWindow *s = w.subjectWindow;
    if (!s)
        return false;
    s->pushButtonIAmReady->click();
    const bool ended = QTest::qWaitFor(
        [&] {
            if (s->pushButtonIAmReady->isVisible() && s->pushButtonIAmReady->isEnabled() &&
                s->isEnabled()) {
                breaks->append(s->labelThreshold->text());
                s->pushButtonIAmReady->click();
            }
            return done.count() == 1;
        },
        120000);
    QObject::disconnect(answer);
    return ended;
}

QJsonObject readJson(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                       : QJsonObject();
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
    const QStringList files = results.entryList({"*.txt"}, QDir::Files, QDir::Name);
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
        QCOMPARE(b.value("repetition").toInt(), ++repetitionsSeen[condition]);
        // Each run started where its condition starts, and its rows are its trials.
        QCOMPARE(d.value("settings")
                     .toObject()
                     .value("deviant")
                     .toObject()
                     .value("modulationDepthPercent")
                     .toDouble(),
                 condition == "A" ? 50.0 : 40.0);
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

QTEST_MAIN(TestBlockRun)
#include "tst_blockrun.moc"
