/*
 * Checks the exact bytes that resultsText makes from answered trials, then what writeResultsFile
 * leaves on disk when it succeeds and when it fails. The _data methods fill tables whose rows
 * QtTest feeds one by one to the test of the same name. Text and disk are tested apart, so a
 * formatting error shows without touching a file. Each disk test works in its own QTemporaryDir,
 * which removes its folder at the end of the test, so the tests share no state and can run in any
 * order. The last checks cover finding an existing folder and a free file name.
 */
#include "resultsfile.h"

#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QtTest>

// The results file's bytes, and writing them to disk, without a window.
class TestResultsFile : public QObject
{
    Q_OBJECT
private slots:
    void nearestFolders();
    void oneLine_data();
    void oneLine();
    void linesInAnswerOrder();
    void nothingToWrite_data();
    void nothingToWrite();
    void writesAndReplaces();
    void createsMissingFolders();
    void reportsFailure_data();
    void reportsFailure();
};

namespace {
// The whole first line of the file, tab separated and ended with CR LF. The tests expect this one
// when mainParameter is 1 and frequencyHeader when it is 0.
const QByteArray depthHeader = "modulation depth (%)\tstimulus position\tresponse position\t"
                               "correctness\treaction time (ms)\r\n";
const QByteArray frequencyHeader = "frequency difference (Hz)\tstimulus position\tresponse "
                                   "position\tcorrectness\treaction time (ms)\r\n";

Record record(double value, int stimPosition, int response, double reactionTime)
{
    Record r;
    r.parameterValue = value;
    r.stimPosition = stimPosition;
    r.response = response;
    // Correctness is derived here, so a row of test data cannot contradict itself: positions 3 and
    // 3 give 1 in the file, 2 and 3 give 0.
    r.correctness = stimPosition == response;
    r.reactionTime = reactionTime;
    return r;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives a marker instead of empty bytes, so a missing file cannot
    // pass for an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}
} // namespace

void TestResultsFile::oneLine_data()
{
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<double>("cf0");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("stimPosition");
    QTest::addColumn<int>("response");
    QTest::addColumn<double>("reactionTime");
    QTest::addColumn<QByteArray>("bytes");
    // The depth is written as a percentage: 0.5 * 100 gives 50.000000, and cf0 plays no part in
    // the expected value.
    QTest::newRow("depth 0.5, correct, 812 ms")
        << 1 << 1000.0 << 0.5 << 3 << 3 << 812.0 << depthHeader + "50.000000\t3\t3\t1\t812\r\n";
    // The frequency value is a fraction of cf0 and is written in Hz: 0.05 * 1000 gives 50.000000.
    // Positions 2 and 3 differ, hence the 0.
    QTest::newRow("frequency 0.05 of 1000 Hz") << 0 << 1000.0 << 0.05 << 2 << 3 << 734.0
                                               << frequencyHeader + "50.000000\t2\t3\t0\t734\r\n";
    QTest::newRow("frequency 0.0397164 of 1000 Hz")
        << 0 << 1000.0 << 0.0397164 << 3 << 2 << 1.0
        << frequencyHeader + "39.716400\t3\t2\t0\t1\r\n";
    // Values keep six decimals, but reaction times keep six significant digits, so 999999 is the
    // last whole number before the exponent form begins.
    QTest::newRow("largest plain reaction time") << 1 << 1000.0 << 0.31547867 << 2 << 2 << 999999.0
                                                 << depthHeader + "31.547867\t2\t2\t1\t999999\r\n";
    QTest::newRow("a million ms in exponent form")
        << 1 << 1000.0 << 1.0 << 2 << 2 << 1000000.0
        << depthHeader + "100.000000\t2\t2\t1\t1e+06\r\n";
    // Digits are lost here: 1234567 ms is written as 1.23457e+06, which reads back as 1234570.
    QTest::newRow("six significant digits") << 1 << 1000.0 << 0.001 << 3 << 2 << 1234567.0
                                            << depthHeader + "0.100000\t3\t2\t0\t1.23457e+06\r\n";
    QTest::newRow("zero reaction time, negative value")
        << 1 << 1000.0 << -0.25 << 2 << 3 << 0.0 << depthHeader + "-25.000000\t2\t3\t0\t0\r\n";
}

void TestResultsFile::oneLine()
{
    QFETCH(int, mainParameter);
    QFETCH(double, cf0);
    QFETCH(double, value);
    QFETCH(int, stimPosition);
    QFETCH(int, response);
    QFETCH(double, reactionTime);
    QFETCH(QByteArray, bytes);
    const QByteArray got =
        resultsText({record(value, stimPosition, response, reactionTime)}, mainParameter, cf0);
    // Percent encoding shows CR and LF as %0D and %0A in the failure message, while tabs, spaces
    // and the header's signs stay readable. Both texts go to a single arg call, so a percent sign
    // in the first is not taken for a place marker.
    QVERIFY2(got == bytes, qPrintable(QString("got      %1\nexpected %2")
                                          .arg(QString(got.toPercentEncoding("\t ()%")),
                                               QString(bytes.toPercentEncoding("\t ()%")))));
}

void TestResultsFile::linesInAnswerOrder()
{
    // The values repeat and neither they nor the reaction times are in sorted order, so sorting or
    // merging equal values would fail the comparison.
    const QVector<Record> records{record(0.5, 2, 2, 900), record(0.39716412, 3, 2, 1500),
                                  record(0.5, 3, 3, 640)};
    const QByteArray expected = depthHeader + "50.000000\t2\t2\t1\t900\r\n"
                                              "39.716412\t3\t2\t0\t1500\r\n"
                                              "50.000000\t3\t3\t1\t640\r\n";
    QCOMPARE(resultsText(records, 1, 1000.0), expected);
}

void TestResultsFile::nothingToWrite_data()
{
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<int>("nRecords");
    QTest::newRow("no records, depth") << 1 << 0;
    QTest::newRow("no records, frequency") << 0 << 0;
    // Three records are present here, so the empty result comes from the parameter alone: not even
    // a header is written for a value other than 0 or 1.
    QTest::newRow("unknown main parameter") << 2 << 3;
    QTest::newRow("negative main parameter") << -1 << 3;
}

void TestResultsFile::nothingToWrite()
{
    QFETCH(int, mainParameter);
    QFETCH(int, nRecords);
    const QVector<Record> records(nRecords, record(0.5, 2, 2, 700));
    QCOMPARE(resultsText(records, mainParameter, 1000.0), QByteArray());
}

void TestResultsFile::writesAndReplaces()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("SUB001_test001_noise_modulation depth.txt");
    {
        // The inner block closes the file, which flushes the old content to disk before
        // writeResultsFile opens the same path.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older and much longer content that must go away\r\n");
    }
    const QByteArray bytes = depthHeader + "50.000000\t3\t3\t1\t812\r\n";
    // An empty string means success; a failure comes back as text.
    QCOMPARE(writeResultsFile(path, bytes), QString());
    QCOMPARE(readAll(path), bytes);
    // Emptied when there is nothing to write.
    QCOMPARE(writeResultsFile(path, QByteArray()), QString());
    QCOMPARE(QFileInfo(path).size(), qint64(0));
}

void TestResultsFile::createsMissingFolders()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Two folder levels are missing, one with a space in its name, so making only the last one
    // would not be enough.
    const QString path = dir.filePath("new/and deeper/results.txt");
    const QByteArray bytes = frequencyHeader + "50.000000\t2\t2\t1\t812\r\n";
    QCOMPARE(writeResultsFile(path, bytes), QString());
    QCOMPARE(readAll(path), bytes);
}

void TestResultsFile::reportsFailure_data()
{
    QTest::addColumn<QString>("relativePath");
    // Each path fails for a different reason: a file stands where a folder is needed, directly or
    // one level higher, the target is itself a folder, or there is no path.
    QTest::newRow("folder part is a file") << "plain.txt/results.txt";
    QTest::newRow("deeper below a file") << "plain.txt/sub/results.txt";
    QTest::newRow("the path is a folder") << "folder";
    QTest::newRow("no name") << "";
}

void TestResultsFile::reportsFailure()
{
    QFETCH(QString, relativePath);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QFile plain(dir.filePath("plain.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("kept");
    }
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    // filePath with an empty name would give the temporary folder, which repeats the row before,
    // so the empty row passes an empty path instead.
    const QString path = relativePath.isEmpty() ? QString() : dir.filePath(relativePath);
    const QString problem = writeResultsFile(path, depthHeader);
    QVERIFY2(!problem.isEmpty(), qPrintable(path + " was reported as written"));
    // A failed write must not damage what stood in its way: the file keeps its four bytes and the
    // folder stays a folder.
    QCOMPARE(readAll(dir.filePath("plain.txt")), QByteArray("kept"));
    QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
}

void TestResultsFile::nearestFolders()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("a/b")));
    QCOMPARE(nearestExistingFolder(dir.filePath("a/b")), dir.filePath("a/b"));
    // The search climbs from the missing d and c to b, the first folder that exists.
    QCOMPARE(nearestExistingFolder(dir.filePath("a/b/c/d")), dir.filePath("a/b"));
    QCOMPARE(nearestExistingFolder(dir.filePath("x")), QDir::cleanPath(dir.path()));
    // An empty path has no parent to climb to, so the home folder is the answer.
    QCOMPARE(nearestExistingFolder(QString()), QDir::homePath());
    QCOMPARE(freeResultsFileName(dir.path(), "name"), QString("name"));
    QFile f(dir.filePath("name"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // The name was free a moment ago; now that a file holds it, the suffix starts at 2.
    QCOMPARE(freeResultsFileName(dir.path(), "name"), QString("name_2"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestResultsFile)
#include "tst_resultsfile.moc"
