/*
 * Runs MainWindow::writeDataToTxt with prepared answers in place of a user and checks what was
 * asked and what lies on disk. FileDialogAnswer hands out the paths in order, an empty one
 * standing for cancel, and ModalAnswer answers the message boxes; both record what they were
 * shown. They must exist before the call, which opens its dialogs and boxes before it returns.
 * Each test starts from the window, the two records and the empty temporary folder that init
 * makes.
 */
#include "filedialoganswer.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "resultsfile.h"
#include "testmain.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

// writeDataToTxt: the save dialog, the file it writes, and what happens when
// the dialog is cancelled or the file cannot be written.
class TestWriteData : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void savesToChosenPath_data();
    void savesToChosenPath();
    void proposesFreeName_data();
    void proposesFreeName();
    void replacingRefusedAsksAgain();
    void missingFolderMadeAtSave();
    void cancelThenSave();
    void cancelAndDiscard();
    void failureOffersDialogAgain_data();
    void failureOffersDialogAgain();

private:
    // Both are made in init and deleted in cleanup, so each row of a data-driven test has a folder
    // and a window of its own.
    QTemporaryDir *dir = nullptr;
    MainWindow *w = nullptr;
    const QString name = "SUB001_test001_noise_modulation depth.txt";
    // The path the first dialog should offer as long as the folder is empty.
    QString proposed() const { return dir->path() + "/" + name; }
};

namespace {
// A file that cannot be opened gives a text of its own, so a missing file is not taken for an
// empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QString seenBoxes(const ModalAnswer &boxes)
{
    QStringList s;
    for (const auto &b : boxes.seen())
        s << b.title + ": " + b.text;
    return s.join(" | ");
}
} // namespace

// QtTest calls this before each test and each data row. If the folder cannot be made, the check
// fails and the test itself is not run.
void TestWriteData::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    w = new MainWindow;
    w->data.filePath = dir->path();
    w->data.fileName = name;
    // Main parameter 1 makes the results a modulation depth: the records hold fractions and the
    // file shows percent.
    w->data.mainParameter = 1;
    Record a;
    a.parameterValue = 0.5;
    a.stimPosition = a.response = 3;
    a.correctness = true;
    a.reactionTime = 812;
    Record b = a;
    // Chosen for the file's format: times 100 it is 39.716412, which needs all six decimals.
    b.parameterValue = 0.39716412;
    b.response = 2;
    b.correctness = false;
    // Large enough to be written as 1e+06, a form that the expected bytes in savesToChosenPath
    // hold on to.
    b.reactionTime = 1000000;
    w->data.records = {a, b};
}

// Runs after a failed test too. Deleting the QTemporaryDir object removes the folder with whatever
// was saved in it.
void TestWriteData::cleanup()
{
    delete w;
    w = nullptr;
    delete dir;
    dir = nullptr;
}

void TestWriteData::savesToChosenPath_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<bool>("existing");
    QTest::newRow("the proposed file") << name << false;
    QTest::newRow("a folder that does not exist yet") << "new/deeper/run.txt" << false;
    QTest::newRow("an existing file is replaced") << "old.txt" << true;
}

void TestWriteData::savesToChosenPath()
{
    QFETCH(QString, relativePath);
    QFETCH(bool, existing);
    const QString path = dir->filePath(relativePath);
    if (existing) {
        // The file is closed at the end of this block, so its content is on disk before the save
        // begins.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older and much longer content than the new results file has in it, surely");
    }
    // Saving elsewhere moves the run's own path and name, but the folder typed in the panel must
    // stay; it is compared at the end.
    const QString panelPath = w->lineEditFilePath->text();
    // Yes would let an unexpected question pass too, so the number of boxes is checked in both
    // branches.
    ModalAnswer boxes(QMessageBox::Yes);
    FileDialogAnswer dialogs({path});
    w->writeDataToTxt();

    // Replacing a file is asked first.
    if (existing) {
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen()[0].title, QString("Save a file"));
        QCOMPARE(boxes.seen()[0].text,
                 QString("\"old.txt\" or its description already exists in %1.\n"
                         "Do you want to replace them?")
                     .arg(QDir::toNativeSeparators(dir->path())));
    } else {
        QVERIFY2(boxes.seen().isEmpty(), qPrintable(seenBoxes(boxes)));
    }
    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen()[0].caption, QString("Save a file"));
    // The proposal comes from the run's data and is the same whatever path is then chosen.
    QCOMPARE(dialogs.seen()[0].proposed, proposed());
    QCOMPARE(dialogs.seen()[0].filters, (QStringList{"All files (*.*)", "Text files (*.txt)"}));
    QCOMPARE(dialogs.seen()[0].selectedFilter, QString("Text files (*.txt)"));
    // One header line and one line a record, with tabs between and CR LF at the end: 0.5 becomes
    // 50.000000, a correct answer 1 and a wrong one 0.
    const QByteArray expected = "modulation depth (%)\tstimulus position\tresponse position\t"
                                "correctness\treaction time (ms)\r\n"
                                "50.000000\t3\t3\t1\t812\r\n"
                                "39.716412\t3\t2\t0\t1e+06\r\n";
    QCOMPARE(readAll(path), expected);
    QCOMPARE(w->data.filePath, QFileInfo(path).path());
    QCOMPARE(w->data.fileName, QFileInfo(path).fileName());
    QCOMPARE(w->lineEditFilePath->text(), panelPath);
}

void TestWriteData::proposesFreeName_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    const QString stem = "SUB001_test001_noise_modulation depth";
    // A name is taken as soon as either the .txt or the .json of that stem exists, because a run's
    // description would be written beside its results. Numbering starts at 2 and goes on to the
    // first pair that is free.
    QTest::newRow("nothing there") << QStringList{} << stem + ".txt";
    QTest::newRow("the results file") << QStringList{stem + ".txt"} << stem + "_2.txt";
    QTest::newRow("only its description") << QStringList{stem + ".json"} << stem + "_2.txt";
    QTest::newRow("two runs before")
        << QStringList{stem + ".txt", stem + ".json", stem + "_2.txt", stem + "_2.json"}
        << stem + "_3.txt";
}

void TestWriteData::proposesFreeName()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    for (const QString &name : existing) {
        QFile f(dir->filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("an earlier run");
    }
    ModalAnswer boxes;
    // The cancelled dialog is enough, as the test is about the name proposed and about the earlier
    // files being left alone.
    FileDialogAnswer dialogs({QString()});
    boxes.setAnswer(QMessageBox::Yes); // discard after the cancelled dialog
    w->writeDataToTxt();
    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen()[0].proposed, dir->filePath(expected));
    for (const QString &name : existing)
        QCOMPARE(readAll(dir->filePath(name)), QByteArray("an earlier run"));
}

void TestWriteData::replacingRefusedAsksAgain()
{
    const QString taken = dir->filePath("taken.txt");
    const QString other = dir->filePath("other.txt");
    {
        QFile f(taken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("an earlier run");
    }
    // No refuses the replacement. The second path is free, so exactly one box is expected.
    ModalAnswer boxes(QMessageBox::No);
    FileDialogAnswer dialogs({taken, other});
    w->writeDataToTxt();
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Save a file"));
    QCOMPARE(dialogs.seen().size(), 2);
    QCOMPARE(dialogs.seen()[1].proposed, taken); // the name refused is offered again
    QCOMPARE(readAll(taken), QByteArray("an earlier run"));
    // The expected bytes come from the same function the program has for its results text; the
    // literal format is checked in savesToChosenPath.
    QCOMPARE(readAll(other), resultsText(w->data.records, 1, 1000.0));
}

void TestWriteData::missingFolderMadeAtSave()
{
    const QString folder = dir->filePath("lab/results");
    w->data.filePath = folder;
    ModalAnswer boxes(QMessageBox::Yes);
    FileDialogAnswer dialogs({QString()});
    w->writeDataToTxt();
    QCOMPARE(dialogs.seen().size(), 1);
    // The folder does not exist before the call, yet it is proposed and made even though the
    // dialog is cancelled.
    QCOMPARE(dialogs.seen()[0].proposed, folder + "/" + name);
    QVERIFY(QFileInfo(folder).isDir());
}

void TestWriteData::cancelThenSave()
{
    const QString path = dir->filePath("second try.txt");
    // No means that the data are not to be discarded, which brings the dialog back for the second
    // answer.
    ModalAnswer boxes(QMessageBox::No);
    FileDialogAnswer dialogs({QString(), path});
    // The call starts with a disabled window; the dialog must still be recorded as enabled, or
    // nobody could answer it.
    w->setEnabled(false);
    w->writeDataToTxt();
    QVERIFY(dialogs.seen()[0].enabled);

    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    QCOMPARE(boxes.seen()[0].text,
             QString("The data of this run have not been saved.\nDo you want to discard them?"));
    QCOMPARE(dialogs.seen().size(), 2);
    // The cancelled dialog left the names alone, so the same file is proposed.
    QCOMPARE(dialogs.seen()[1].proposed, proposed());
    QCOMPARE(readAll(path), resultsText(w->data.records, 1, 1000.0));
}

void TestWriteData::cancelAndDiscard()
{
    // A copy from before the call, as discarding here means not saving: the records stay in the
    // window's data.
    const QVector<Record> before = w->data.records;
    ModalAnswer boxes(QMessageBox::Yes);
    FileDialogAnswer dialogs({QString()});
    w->writeDataToTxt();

    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    QCOMPARE(w->data.filePath, dir->path());
    QCOMPARE(w->data.fileName, name);
    QCOMPARE(w->data.records.size(), before.size());
    QVERIFY2(QDir(dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty(),
             "nothing may be written when the data are discarded");
}

void TestWriteData::failureOffersDialogAgain_data()
{
    QTest::addColumn<QString>("badRelativePath");
    // A regular file stands where a folder is needed, so neither the folder nor the results file
    // can be made.
    QTest::newRow("folder part is a file") << "plain.txt/results.txt";
    QTest::newRow("below a file, deeper") << "plain.txt/a/b/results.txt";
}

void TestWriteData::failureOffersDialogAgain()
{
    QFETCH(QString, badRelativePath);
    {
        QFile plain(dir->filePath("plain.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("kept");
    }
    const QString bad = dir->filePath(badRelativePath);
    const QString good = dir->filePath("elsewhere.txt");
    // No answer is set: the box here reports a failure, and the dialog comes again whatever is
    // pressed.
    ModalAnswer boxes;
    FileDialogAnswer dialogs({bad, good});
    w->writeDataToTxt();

    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    // The message ends with the path exactly as it was chosen.
    QCOMPARE(boxes.seen()[0].text, QString("could not open file for writing \r\n") + bad);
    QCOMPARE(dialogs.seen().size(), 2);
    // The failed attempt must not have replaced or emptied the file that stood in its way.
    QCOMPARE(readAll(dir->filePath("plain.txt")), QByteArray("kept"));
    QCOMPARE(readAll(good), resultsText(w->data.records, 1, 1000.0));
    QCOMPARE(w->data.fileName, QString("elsewhere.txt"));
}

FDMD_TEST_MAIN(TestWriteData)
#include "tst_writedata.moc"
