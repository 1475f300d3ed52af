/*
 * Follows a RunJournal through a run: start opens a journal file, appendTrial adds the latest
 * answer, markCompleted notes the end, and keep or remove closes the run. The written file is read
 * back with parseJournal or readJournal, so writer and reader are checked against each other. A
 * resume puts prepareResume before start, which then continues the old file. Warnings are
 * collected in a list in place of being shown, and the random seed is set before a run starts
 * because the journal records it.
 */
#include "journal.h"
#include "runjournal.h"
#include "staircase.h"
#include "toolkit.h"
#include "warning.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The journal of the run under way, without a window: a new run, a trial
// played again, a resumed run, the warned-once rule, what the description
// says and which journals found at start-up are offered.
class TestRunJournal : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void newRunKeptOrRemoved_data();
    void newRunKeptOrRemoved();
    void secondStartOfARunWritesNothing();
    void resumedRunContinuesAfterTheCutLine();
    void failingJournalIsToldOncePerRun();
    void describeBeforeAnyRun();
    void recoverable_data();
    void recoverable();
};

namespace {
// Lives outside the class because the handler is a plain function with no test object to store its
// texts in.
QStringList warnings;
void countWarning(const QString &title, const QString &text)
{
    warnings.append(title + ": " + text);
}

// data after one more answered trial.
void answer(Data &d, int response)
{
    // The arguments 2 and 700 are the same for every trial; only the response varies. This must
    // come before appendTrial, which writes the trial last added to the data.
    d.records.append(scoreAnswer(d.mainParameter, d.md[1], d.fd[1], 2, response, 700));
    d.nTrials = d.records.size();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

void TestRunJournal::init()
{
    // QtTest calls init before each test function and each data row, so warnings from one case
    // cannot count in the next.
    warnings.clear();
    setWarningHandler(countWarning);
}

void TestRunJournal::newRunKeptOrRemoved_data()
{
    QTest::addColumn<bool>("remove");
    QTest::newRow("kept") << false;
    QTest::newRow("removed") << true;
}

void TestRunJournal::newRunKeptOrRemoved()
{
    QFETCH(bool, remove);
    QTemporaryDir dir;
    RunJournal journal;
    journal.setFolder(dir.filePath("runs"));
    Data d;
    d.subCode = "AB 1";
    seedRandom(4242);
    // start returns true for a new run. The runs folder does not exist yet and is made on the way.
    QVERIFY(journal.start(d, "Lab headphones"));
    QVERIFY(journal.isOpen());
    // Copied now, because keep and remove both empty the journal's own path.
    const QString path = journal.path();
    QCOMPARE(QFileInfo(path).dir().path(), dir.filePath("runs"));
    // The space in the subject code becomes an underscore in the file name.
    QVERIFY(QFileInfo(path).fileName().startsWith("AB_1_"));
    answer(d, 2);
    journal.appendTrial(d);
    answer(d, 3);
    journal.appendTrial(d);
    journal.markCompleted();

    const ParsedJournal j = parseJournal(readAll(path));
    QVERIFY2(j.ok(), qPrintable(j.problem));
    QCOMPARE(j.records.size(), 2);
    QVERIFY(j.completed);
    QCOMPARE(j.start.seed, quint32(4242));
    QCOMPARE(j.start.device, QString("Lab headphones"));
    QCOMPARE(j.resumes, 0);

    // The device given here replaces the one named at the start, while the seed and start time
    // come from the run itself.
    const DescriptionRun info = journal.describe(true, "Played on", 40000);
    // The journal keeps the start to the second.
    QCOMPARE(info.started.toSecsSinceEpoch(), j.start.started.toSecsSinceEpoch());
    QCOMPARE(info.seed, quint32(4242));
    QCOMPARE(info.device, QString("Played on"));
    QCOMPARE(info.sampleRate, 40000);
    QCOMPARE(info.resumed, 0);
    QVERIFY(info.completed);

    // Both ways end the run and close the journal; they differ only in whether the file survives.
    if (remove)
        journal.remove();
    else
        journal.keep();
    QVERIFY(!journal.isOpen());
    QVERIFY(journal.path().isEmpty());
    QCOMPARE(QFile::exists(path), !remove);
    QCOMPARE(journal.journals(), remove ? QStringList() : QStringList{path});
    QVERIFY(warnings.isEmpty());
}

void TestRunJournal::secondStartOfARunWritesNothing()
{
    QTemporaryDir dir;
    RunJournal journal;
    journal.setFolder(dir.path());
    Data d;
    QVERIFY(journal.start(d, "dev"));
    const QString path = journal.path();
    const QByteArray before = readAll(path);
    // A trial played again after a failed sound: the same journal goes on.
    QVERIFY(!journal.start(d, "dev"));
    QCOMPARE(journal.path(), path);
    QCOMPARE(readAll(path), before);
    QCOMPARE(journal.journals().size(), 1);
}

void TestRunJournal::resumedRunContinuesAfterTheCutLine()
{
    QTemporaryDir dir;
    QString path;
    Data d;
    {
        // The first journal ends with this block, as if the program had closed, and its file is
        // free to be appended to.
        RunJournal first;
        first.setFolder(dir.path());
        seedRandom(77);
        QVERIFY(first.start(d, "dev"));
        path = first.path();
        answer(d, 2);
        first.appendTrial(d);
        first.keep();
    }
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        // Half a line without a line break. The reader drops it and counts it, yet the journal
        // stays usable with its one whole trial.
        f.write("{\"type\":\"trial\",\"n"); // the program died here
    }
    const ParsedJournal interrupted = readJournal(path);
    QVERIFY(interrupted.ok());
    QCOMPARE(interrupted.droppedLines, 1);

    // A different seed shows that the resumed run reports 77 from the journal's header and not the
    // generator's present seed.
    seedRandom(5); // a later start of the program
    RunJournal journal;
    journal.setFolder(dir.path());
    // Only prepares the resume: the next start picks it up, continues this file and returns false.
    journal.prepareResume(path, interrupted);
    QVERIFY(!journal.start(d, "other device")); // no new run
    QCOMPARE(journal.path(), path);
    answer(d, 3);
    journal.appendTrial(d);
    journal.keep();

    const ParsedJournal resumed = readJournal(path);
    QVERIFY(resumed.ok());
    // The cut line is gone from what the reader sees, and the new trial did not get glued to its
    // remains. With the trial from before the break that makes two records.
    QCOMPARE(resumed.droppedLines, 0);
    QCOMPARE(resumed.records.size(), 2);
    QCOMPARE(resumed.resumes, 1);
    QCOMPARE(resumed.start.seed, quint32(77));
    // The description is still available after keep has closed the file.
    const DescriptionRun info = journal.describe(false, "dev", 44100);
    QCOMPARE(info.started, interrupted.start.started);
    QCOMPARE(info.seed, quint32(77));
    QCOMPARE(info.resumed, 1);

    // A resume that is not made leaves the next start a new run.
    journal.prepareResume(path, resumed);
    // Without this call the next start would continue the old file again instead of opening
    // another.
    journal.cancelResume();
    QVERIFY(journal.start(d, "dev"));
    QVERIFY(journal.path() != path);
}

void TestRunJournal::failingJournalIsToldOncePerRun()
{
    RunJournal journal;
    journal.setFolder("/dev/null/runs"); // below a file: no folder can be made
    Data d;
    // True although nothing can be written: the result tells of a new run, not of a working
    // journal.
    QVERIFY(journal.start(d, "dev"));
    answer(d, 2);
    journal.appendTrial(d);
    journal.markCompleted();
    // Start, trial and completion all meet the same broken journal, but only one warning may reach
    // the user.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].startsWith("Warning: The journal of this run cannot be written:\n"
                                    "/dev/null/runs"),
             qPrintable(warnings[0]));
    QVERIFY(warnings[0].endsWith("\n\nThe run goes on, but if it is interrupted its trials "
                                 "cannot be recovered."));
    journal.keep();
    QVERIFY(journal.start(d, "dev")); // the next run is told again
    QCOMPARE(warnings.size(), 2);
}

void TestRunJournal::describeBeforeAnyRun()
{
    seedRandom(31);
    RunJournal journal;
    const QDateTime before = QDateTime::currentDateTime();
    // With no run started, the description falls back on the present time and the current seed.
    // The second of slack below allows for a start time without milliseconds.
    const DescriptionRun info = journal.describe(false, "dev", 40000);
    QVERIFY(info.started >= before.addSecs(-1) && info.started <= QDateTime::currentDateTime());
    QCOMPARE(info.seed, quint32(31));
    QCOMPARE(info.programVersion, QString(FDMD_VERSION));
    QCOMPARE(info.resumed, 0);
    QVERIFY(!info.completed);
}

void TestRunJournal::recoverable_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("kept");
    Data d;
    JournalStart start;
    start.started = QDateTime::currentDateTime();
    // The line functions return text without an ending, so the line break is added here.
    const QByteArray header = journalHeaderLine(d, start) + '\n';
    answer(d, 2);
    const QByteArray trial = journalTrialLine(d) + '\n';
    const QByteArray saved =
        journalEventLine(JournalEvent::Saved, QDateTime::currentDateTime(), "x.txt") + '\n';
    QTest::newRow("answered trials") << header + trial << true << true;
    // A journal without an answer holds nothing to recover, so it is deleted, as is one whose
    // results were saved.
    QTest::newRow("no trial") << header << false << false;
    QTest::newRow("saved") << header + trial + saved << false << false;
    // Not offered but kept: a file that cannot be understood is not deleted.
    QTest::newRow("unreadable") << QByteArray("not a journal\n") << false << true;
}

void TestRunJournal::recoverable()
{
    QFETCH(QByteArray, lines);
    QFETCH(bool, offered);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString path = dir.filePath("SUB001_20261218-200719.jsonl");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(lines);
    }
    // The call does more than answer: it may also delete the file, which is why the next line
    // looks at the disk afterwards.
    QCOMPARE(RunJournal::recoverable(path), offered);
    QCOMPARE(QFile::exists(path), kept);
}

QTEST_GUILESS_MAIN(TestRunJournal)
#include "tst_runjournal.moc"
