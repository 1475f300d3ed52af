/*
 * Builds one results folder and checks what a RunsWindow shows of it. initTestCase writes the
 * files once, and read() lets a window read them in its worker and waits for the end. The model
 * then holds every run found, the filter the rows that are shown, and the chart, the spread text
 * and the CSV export follow the shown rows. Numbers in the tests, such as 10 runs or 3 skipped
 * files, are counted from that folder, so a file added there changes several of them. Two tests of
 * the pooling give RunEntry values straight to spreadText instead.
 */
#include "blockfile.h"
#include "describedrun.h"
#include "filedialoganswer.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "runsmodel.h"
#include "runswindow.h"
#include "sessionoptions.h"
#include "testmain.h"

#include <QComboBox>
#include <QDirIterator>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtTest>

using namespace QtCharts;

// The "Runs" window on a small results folder: the runs its descriptions
// tell (in subfolders too), the files it skips and those it does not count,
// the filters, the chart and the spread of each condition, the CSV export
// read back as Python's csv module (the dialect of pandas and R) reads it,
// and that reading the folder changes nothing in it.
class TestRunsWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rowsAndSkipped();
    void filters_data();
    void filters();
    void chartAndSpread();
    void levelsNotPooled();
    void stimuliNotPooled_data();
    void stimuliNotPooled();
    void wholeTableOnLaptopScreen();
    void exportReadBack();
    void readingLeavesFolderAlone();
    void nothingSkippedSaysNothing();
    void openedFromMainWindow();

private:
    QTemporaryDir m_dir;
    // A subfolder of m_dir, so that the CSV files exported to m_dir/export lie outside the folder
    // being read.
    QString m_folder;
    // Reads the folder in a window of its own and waits for the end.
    bool read(RunsWindow &w);
};

namespace {
// Hours after midnight on a fixed day, at a fixed offset of one hour from UTC. at(1) is shown as
// 2026-12-01 01:00 on a machine in any time zone.
QDateTime at(int hour)
{
    return QDateTime(QDate(2026, 12, 1), QTime(0, 0), Qt::OffsetFromUTC, 3600).addSecs(hour * 3600);
}

// The hour sets the place in the table, since the runs are listed by their start: hour 1 is row 0,
// hour 10 is row 9. What is not passed keeps the defaults of DescribedRun.
DescribedRun run(const QString &subject, int soundType, int mainParameter, double threshold,
                 int hour)
{
    DescribedRun r;
    r.subject = subject;
    r.soundType = soundType;
    r.mainParameter = mainParameter;
    r.threshold = threshold;
    r.started = at(hour);
    return r;
}

// Makes missing folders first and counts a partly written file as a failure.
bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// For descriptions that DescribedRun cannot express: the text is parsed, changed as JSON and
// written again.
QByteArray edited(const DescribedRun &r, const std::function<void(QJsonObject &)> &edit)
{
    QJsonObject o = QJsonDocument::fromJson(describedRunText(r)).object();
    edit(o);
    return QJsonDocument(o).toJson();
}

// Every file's bytes and time of change.
QMap<QString, QString> snapshot(const QString &folder)
{
    QMap<QString, QString> s;
    // Hidden files are included, so a cache or lock file left behind would be noticed. Files are
    // keyed by path, which makes an added or removed one show as well as a changed one.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        s[p] = QString::fromLatin1(f.readAll().toBase64()) + " " +
               it.fileInfo().lastModified().toString(Qt::ISODateWithMs);
    }
    return s;
}

// Picks an entry as a user would. A failed check marks the test as failed but returns from this
// helper alone, so the caller goes on with the old choice.
void choose(QComboBox *b, const QString &text)
{
    const int i = b->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    b->setCurrentIndex(i);
}
} // namespace

void TestRunsWindow::initTestCase()
{
    // The run descriptions written below come to ten: four a files, two b, two c, the one of x and
    // d1.
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.filePath("results");
    const QString f = m_folder;
    // Listener SUB001, modulation depth on noise: three completed runs and
    // one interrupted; frequency discrimination in a subfolder.
    DescribedRun fitted = run("SUB001", 1, 1, 10, 1);
    // Only this run has a fit and a playback check, so the runs after it show how their absence is
    // displayed.
    fitted.fitThreshold = 11.5;
    fitted.ciLow = 8.25;
    fitted.ciHigh = 15;
    fitted.playback = QJsonObject{{"checked", true}, {"trialsChecked", 40}, {"playedAsBuilt", 39}};
    // writeDescribedRun gives back an empty result when it fails, hence the negation throughout.
    QVERIFY(!writeDescribedRun(f, "a1.json", fitted).isEmpty());
    QVERIFY(!writeDescribedRun(f, "a2.json", run("SUB001", 1, 1, 12, 2)).isEmpty());
    QVERIFY(!writeDescribedRun(f, "a3.json", run("SUB001", 1, 1, 14, 3)).isEmpty());
    DescribedRun interrupted = run("SUB001", 1, 1, 99, 4);
    // The threshold of 99 is deliberately far off: if an interrupted run were counted, the mean
    // and the chart for SUB001 would show it.
    interrupted.completed = false;
    QVERIFY(!writeDescribedRun(f, "a4.json", interrupted).isEmpty());
    // Two levels of subfolders, one inside the other, which openedFromMainWindow also uses as
    // folders of their own.
    QVERIFY(!writeDescribedRun(f + "/day2", "b1.json", run("SUB001", 0, 0, 5, 5)).isEmpty());
    QVERIFY(!writeDescribedRun(f + "/day2/late", "b2.json", run("SUB001", 0, 0, 7, 6)).isEmpty());
    QVERIFY(!writeDescribedRun(f, "c1.json", run("SUB002", 1, 1, 20, 7)).isEmpty());
    DescribedRun practice = run("SUB002", 1, 1, 30, 8);
    // The same task as c1 but as practice, so the two must be kept apart though listener and
    // stimulus agree.
    practice.sesType = 0;
    QVERIFY(!writeDescribedRun(f, "c2.json", practice).isEmpty());
    // A results file named *.json and its description.
    QVERIFY(write(f + "/x.json", "modulation depth (%)\tstimulus position\n50.000000\t2\n"));
    // The description names x.json as its results file. That is why x.json, although it is no
    // JSON, is missing from the list of skipped files.
    QVERIFY(write(f + "/x.description.json", edited(run("SUB003", 1, 1, 16, 9), [](QJsonObject &o) {
                      o["resultsFile"] = "x.json";
                  })));
    // A later version's keys: a level in dB SPL and one ear; a subject code
    // that CSV must quote.
    QVERIFY(write(f + "/d1.json", edited(run("L\"1, 2", 1, 1, 11, 10), [](QJsonObject &o) {
                      // A nested object is taken out as a copy, so it has to be put back into its
                      // parent after the change.
                      QJsonObject s = o["settings"].toObject();
                      s["levelUnit"] = "dB SPL";
                      s["levelDbSpl"] = 65.5;
                      o["settings"] = s;
                      QJsonObject a = o["audio"].toObject();
                      a["ear"] = "left";
                      o["audio"] = a;
                  })));
    // Not run descriptions: counted.
    QVERIFY(write(f + "/notes.json", "hello"));
    // A run description cut off after 300 bytes, as a copy broken off would leave it; it no longer
    // parses.
    QVERIFY(write(f + "/day2/cut.json", describedRunText(run("SUB001", 1, 1, 1, 11)).left(300)));
    // Valid JSON, but not a run description, so being parseable is not enough to be listed.
    QVERIFY(write(f + "/other.json", "{\"name\": \"another program\", \"values\": [1, 2]}"));
    // Not counted: a settings file of this program, and files not named
    // *.json.
    QVERIFY(write(f + "/settings.json",
                  "{\"program\": {\"name\": \"fdmd\", \"version\": \"0.6.2\"}, \"settings\": {}}"));
    // A block file is recognised like the settings file above and is not reported as skipped.
    Block block;
    addCondition(block, Data());
    QVERIFY(write(f + "/block.json", blockFileText(block, "0.6.2")));
    QVERIFY(write(f + "/a1.txt", "modulation depth (%)\n"));
    QVERIFY(write(f + "/readme.md", "{}"));
}

bool TestRunsWindow::read(RunsWindow &w)
{
    // Made before the reading starts, so that its end cannot be missed.
    QSignalSpy done(&w, &RunsWindow::readingFinished);
    w.setFolder(m_folder);
    // The window must be shown first: isVisible is false for a progress bar in a hidden window,
    // whatever its own state.
    w.show();
    w.refresh();
    // In a worker thread: refresh returned at once, the progress shows.
    if (!w.isReading() || !w.progressBar->isVisible() || w.pushButtonExport->isEnabled())
        return false;
    // The window must already be at rest when the signal arrives, not some time after. Ten seconds
    // without a signal count as a failure.
    return done.wait(10000) && !w.isReading() && !w.progressBar->isVisible();
}

void TestRunsWindow::rowsAndSkipped()
{
    RunsWindow w;
    QVERIFY(read(w));
    QCOMPARE(w.model->rowCount(), 10);
    QCOMPARE(w.filter->rowCount(), 10);
    // The paths are given relative to the folder and in sorted order, so the text does not depend
    // on the order in which the files were found.
    QCOMPARE(w.labelSkipped->text(),
             QString("3 files named *.json were skipped: they are not run descriptions "
                     "(day2/cut.json, notes.json, other.json)."));
    QCOMPARE(w.labelShown->text(), QString("10 of 10 runs shown"));

    // Start order, and the table's texts.
    const RunEntry &first = w.model->run(0);
    QCOMPARE(first.subjectCode, QString("SUB001"));
    QCOMPARE(first.threshold, 10.0);
    // Reads the model and not the filter, so the rows stay in start order whatever the view is
    // sorted by.
    const auto cell = [&](int row, int column) {
        return w.model->index(row, column).data().toString();
    };
    QCOMPARE(cell(0, RunsModel::Started), QString("2026-12-01 01:00"));
    QCOMPARE(cell(0, RunsModel::SessionType), QString("test"));
    QCOMPARE(cell(0, RunsModel::Session), QString("1"));
    QCOMPARE(cell(0, RunsModel::SoundType), QString("noise"));
    QCOMPARE(cell(0, RunsModel::MainParameter), QString("modulation depth"));
    QCOMPARE(cell(0, RunsModel::Noise), QString("new in every interval"));
    QCOMPARE(cell(0, RunsModel::Level), QString("0 dB FS"));
    QCOMPARE(cell(0, RunsModel::Ear), QString("both"));
    QCOMPARE(cell(0, RunsModel::Trials), QString("40"));
    QCOMPARE(cell(0, RunsModel::Completed), QString("yes"));
    QCOMPARE(cell(0, RunsModel::Threshold), QString("10 %"));
    QCOMPARE(cell(0, RunsModel::MeanReactionTime), QString("800"));
    QCOMPARE(cell(0, RunsModel::FitThreshold), QString("11.5 %"));
    QCOMPARE(cell(0, RunsModel::FitInterval), QString("8.25 to 15 %"));
    QCOMPARE(cell(0, RunsModel::PlayedAsBuilt), QString("39 of 40"));
    QCOMPARE(cell(1, RunsModel::PlayedAsBuilt), QString("not checked"));
    // Described without a fit: no number, and no NaN.
    QCOMPARE(cell(1, RunsModel::FitThreshold), QString::fromUtf8("\u2013"));
    QCOMPARE(cell(1, RunsModel::FitInterval), QString::fromUtf8("\u2013"));
    // Row 3 is the interrupted run.
    QCOMPARE(cell(3, RunsModel::Completed), QString("no"));
    QCOMPARE(cell(3, RunsModel::Threshold), QString::fromUtf8("\u2013")); // not a NaN
    QCOMPARE(cell(4, RunsModel::Threshold), QString("5 Hz"));
    // A sinusoid has no noise mode, so the cell is empty instead of showing a default.
    QCOMPARE(cell(4, RunsModel::Noise), QString());
    QCOMPARE(cell(9, RunsModel::Level), QString("65.5 dB SPL"));
    QCOMPARE(cell(9, RunsModel::Ear), QString("left"));

    // Sortable by any column: the threshold, largest first, unknown last.
    w.tableView->sortByColumn(RunsModel::Threshold, Qt::DescendingOrder);
    // The practice run of SUB002; no filter is set, so it takes part.
    QCOMPARE(w.filter->index(0, RunsModel::Threshold).data().toString(), QString("30 %"));
    w.tableView->sortByColumn(RunsModel::Threshold, Qt::AscendingOrder);
    // Sorting goes by the number: as texts, "10 %" would come before "5 Hz". The unit plays no
    // part in the order.
    QCOMPARE(w.filter->index(0, RunsModel::Threshold).data().toString(), QString("5 Hz"));
    QCOMPARE(w.filter->index(9, RunsModel::Threshold).data().toString(),
             QString::fromUtf8("\u2013"));
}

// The four choices are combined, so a row must satisfy each of them. The last column is the number
// of the fixture's runs that do.
void TestRunsWindow::filters_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<QString>("soundType");
    QTest::addColumn<QString>("mainParameter");
    QTest::addColumn<int>("rows");
    QTest::newRow("all") << "all"
                         << "all"
                         << "all"
                         << "all" << 10;
    // a1 to a4 and the two runs in subfolders; the interrupted run is shown like the others.
    QTest::newRow("one listener") << "SUB001"
                                  << "all"
                                  << "all"
                                  << "all" << 6;
    QTest::newRow("one listener, one task") << "SUB001"
                                            << "all"
                                            << "all"
                                            << "carrier frequency" << 2;
    QTest::newRow("a sound type") << "all"
                                  << "all"
                                  << "sinusoid"
                                  << "all" << 2;
    // c2 is the one practice run.
    QTest::newRow("practice") << "all"
                              << "practice"
                              << "all"
                              << "all" << 1;
    // Both choices exist by themselves but no run has both, which must give an empty table and
    // still a proper count.
    QTest::newRow("nothing left") << "SUB002"
                                  << "all"
                                  << "sinusoid"
                                  << "all" << 0;
}

void TestRunsWindow::filters()
{
    QFETCH(QString, subject);
    QFETCH(QString, sessionType);
    QFETCH(QString, soundType);
    QFETCH(QString, mainParameter);
    QFETCH(int, rows);
    RunsWindow w;
    QVERIFY(read(w));
    QCOMPARE(w.comboBoxSubject->count(), 5); // "all" and four codes
    choose(w.comboBoxSubject, subject);
    choose(w.comboBoxSessionType, sessionType);
    choose(w.comboBoxSoundType, soundType);
    choose(w.comboBoxMainParameter, mainParameter);
    QCOMPARE(w.filter->rowCount(), rows);
    QCOMPARE(w.labelShown->text(), QString("%1 of 10 runs shown").arg(rows));
    // A refresh keeps the filters chosen.
    QVERIFY(read(w));
    // The listener's choice must survive although the folder has been read a second time, and the
    // rows must still be filtered by it.
    QCOMPARE(w.comboBoxSubject->currentText(), subject);
    QCOMPARE(w.filter->rowCount(), rows);
}

namespace {
// The fixture's conditions as the window names them: all that is heard.
const QString kNoise =
    "test, noise (new in every interval), modulation depth, 40 Hz, 600/600 ms, 0 dB FS";
// The carrier stands in the name of the sinusoid but not in that of the noise. 600/600 ms are the
// durations of standard and deviant.
const QString kSine = "test, sinusoid 1000 Hz, carrier frequency, 40 Hz, 600/600 ms, 0 dB FS";
const QString kNoisePractice =
    "practice, noise (new in every interval), modulation depth, 40 Hz, 600/600 ms, 0 dB FS";
} // namespace

void TestRunsWindow::chartAndSpread()
{
    RunsWindow w;
    QVERIFY(read(w));
    choose(w.comboBoxSubject, "SUB001");
    // The SD divides by n - 1: 10, 12 and 14 deviate by -2, 0 and 2, so it is the root of 8 / 2,
    // that is 2. For 5 and 7 it is the root of 2, 1.41.
    QCOMPARE(w.labelSpread->text(),
             QString("%1: mean 12.00 %, SD 2.00 % (n = 3)\n%2: mean 6.00 Hz, SD 1.41 Hz (n = 2)")
                 .arg(kNoise, kSine));
    // One series per condition, at the runs' places in start order; the
    // interrupted run (4th) has no threshold to draw.
    const QList<QAbstractSeries *> all = w.chart->series();
    // The cast below relies on every series in the chart being a line series.
    QCOMPARE(all.size(), 2);
    QMap<QString, QVector<QPointF>> points;
    for (QAbstractSeries *s : all)
        points[s->name()] = static_cast<QLineSeries *>(s)->pointsVector();
    // x is the place among the shown runs, counted from 1. The interrupted run keeps place 4
    // without a point, which is why the second series starts at 5.
    QCOMPARE(points.value(kNoise), (QVector<QPointF>{{1, 10}, {2, 12}, {3, 14}}));
    QCOMPARE(points.value(kSine), (QVector<QPointF>{{5, 5}, {6, 7}}));

    choose(w.comboBoxSubject, "SUB002");
    // With one run the divisor n - 1 would be zero, so a sentence takes the place of the SD.
    QCOMPARE(w.labelSpread->text(), QString("%1: mean 20.00 %, SD needs two runs (n = 1)\n"
                                            "%2: mean 30.00 %, SD needs two runs (n = 1)")
                                        .arg(kNoise, kNoisePractice));
    // SUB001 has no practice run, so the two choices together leave nothing, and the chart must be
    // emptied too.
    choose(w.comboBoxSessionType, "practice");
    choose(w.comboBoxSubject, "SUB001");
    QCOMPARE(w.labelSpread->text(), QString("No run shown."));
    QCOMPARE(w.chart->series().size(), 0);
}

// Runs that differ only in their level, or in its unit, are conditions of
// their own: 0 dB FS, -20 dB FS and 70 dB SPL are three means.
void TestRunsWindow::levelsNotPooled()
{
    QVector<RunEntry> runs;
    const QList<QPair<double, QString>> levels{
        {0, "dB FS"}, {70, "dB SPL"}, {0, "dB FS"}, {-20, "dB FS"}, {70, "dB SPL"}};
    // The runs get 10, 20, 30, 40 and 50 in turn. 0 dB FS has 10 and 30, mean 20 and SD 14.14; 70
    // dB SPL has 20 and 50, mean 35 and SD 21.21; -20 dB FS has 40 alone.
    double threshold = 10;
    for (const auto &l : levels) {
        RunEntry e;
        e.sessionType = "test";
        e.soundType = "noise";
        e.mainParameter = "modulation depth";
        e.level = l.first;
        e.levelUnit = l.second;
        e.modulationHz = 40;
        e.durationStdMs = e.durationDevMs = 600;
        e.completed = true;
        e.threshold = threshold;
        e.thresholdUnit = "%";
        threshold += 10;
        runs << e;
    }
    // The conditions come in the order in which they first appear in the list, not sorted by
    // level.
    QCOMPARE(spreadText(runs),
             QString("test, noise, modulation depth, 40 Hz, 600/600 ms, 0 dB FS: mean 20.00 %, "
                     "SD 14.14 % (n = 2)\n"
                     "test, noise, modulation depth, 40 Hz, 600/600 ms, 70 dB SPL: mean 35.00 %, "
                     "SD 21.21 % (n = 2)\n"
                     "test, noise, modulation depth, 40 Hz, 600/600 ms, -20 dB FS: mean 40.00 %, "
                     "SD needs two runs (n = 1)"));
}

// Runs that differ in any setting that changes what is heard, or in their
// block's condition, are conditions of their own.
void TestRunsWindow::stimuliNotPooled_data()
{
    QTest::addColumn<QString>("differs");
    // These names are compared again in the test to choose the member that is changed. A name
    // added here without a branch there would fall to the last one and change the condition name.
    for (const char *what :
         {"carrier", "modulation", "duration", "ramps", "noise", "condition name"})
        QTest::newRow(what) << QString(what);
}

void TestRunsWindow::stimuliNotPooled()
{
    QFETCH(QString, differs);
    RunEntry a;
    a.sessionType = "test";
    // The noise row has to be a noise run, because it compares two noise modes; the other rows use
    // a sinusoid, whose carrier matters.
    a.soundType = differs == "noise" ? "noise" : "sinusoid";
    a.noise = differs == "noise" ? "frozen standard" : QString();
    a.mainParameter = "modulation depth";
    a.carrierHz = 500;
    a.modulationHz = 40;
    a.durationStdMs = a.durationDevMs = 600;
    a.levelUnit = "dB FS";
    a.completed = true;
    a.threshold = 10;
    a.thresholdUnit = "%";
    // Copied after a is filled in, so the two differ in the threshold and in the one member chosen
    // below.
    RunEntry b = a;
    b.threshold = 20;
    if (differs == "carrier")
        b.carrierHz = 4000;
    else if (differs == "modulation")
        b.modulationHz = 8;
    else if (differs == "duration")
        b.durationDevMs = 300;
    else if (differs == "ramps")
        b.rampsMs = 10;
    else if (differs == "noise")
        b.noise = "new in every interval";
    else
        b.conditionName = "AM4000";
    // The names must differ as well as the pooling, since the name is what tells the lines of the
    // spread apart for the reader.
    QVERIFY2(a.condition() != b.condition(), qPrintable(a.condition()));
    QCOMPARE(spreadText({a, b}).count("(n = 1)"), 2);
    // The counter-check: two equal runs do share one line, so the separation above is not just a
    // matter of pooling nothing.
    QCOMPARE(spreadText({a, a}).count("(n = 2)"), 1);
}

// On a 1366 px wide screen every column of the table is in view, the last
// one included, without scrolling.
void TestRunsWindow::wholeTableOnLaptopScreen()
{
    RunsWindow w;
    // 95 % of the screen's width, 1297 px in whole numbers, leaves some room beside the window.
    w.resize(1366 * 95 / 100, 700);
    QVERIFY(read(w));
    // The widths are final only once the window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QHeaderView *h = w.tableView->horizontalHeader();
    const int last = RunsModel::ColumnCount - 1;
    // The right edge of the last column in the viewport's coordinates; a value beyond the
    // viewport's width means that part of the table is out of view.
    const int right = h->sectionViewportPosition(last) + h->sectionSize(last);
    qInfo("columns end at %d of %d px", right, w.tableView->viewport()->width());
    QVERIFY2(right <= w.tableView->viewport()->width(),
             qPrintable(QString("the last column ends at %1 px of %2")
                            .arg(right)
                            .arg(w.tableView->viewport()->width())));
    // Narrower columns keep their whole width.
    QCOMPARE(h->sectionSize(RunsModel::Ear), h->sectionSizeHint(RunsModel::Ear));
}

void TestRunsWindow::exportReadBack()
{
    const QString python = QStandardPaths::findExecutable("python3");
    // A missing python3 fails the test instead of skipping it, so the export cannot go unchecked
    // without notice.
    QVERIFY2(!python.isEmpty(), "python3 reads the CSV back");
    RunsWindow w;
    QVERIFY(read(w));
    // The export folder does not exist yet, so saving has to make it.
    const QString path = m_dir.filePath("export/runs.csv");
    ModalAnswer boxes;
    FileDialogAnswer dialogs({path});
    w.pushButtonExport->click();
    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen()[0].caption, QString("Export runs"));
    QCOMPARE(boxes.seen().size(), 0);

    // Python's csv module with its defaults (the "excel" dialect that pandas
    // and R read too); numbers as Python's float reads them.
    QProcess p;
    // Columns 7, 12 and 14 are the level, the threshold and the mean reaction time. A text that is
    // no number there raises an exception, which ends Python with an exit code other than 0; empty
    // cells are passed over.
    p.start(python, {"-c",
                     "import csv, json, sys\n"
                     "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))\n"
                     "for r in rows[1:]:\n"
                     "    for k in (7, 12, 14):\n"
                     "        if r[k]: float(r[k])\n"
                     "print(json.dumps(rows))\n",
                     path});
    QVERIFY(p.waitForFinished(20000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    // The header and the ten runs.
    QCOMPARE(rows.size(), 11);
    QStringList header;
    for (const QJsonValue &v : rows[0].toArray())
        header << v.toString();
    QCOMPARE(header, runsCsvHeader());
    // Spelled out beside the program's own list: scripts that read the file by place, like the one
    // above, depend on this order.
    QCOMPARE(header, (QStringList{"started",       "subjectCode",   "sessionType",
                                  "sessionNumber", "soundType",     "mainParameter",
                                  "noise",         "level",         "levelUnit",
                                  "ear",           "trials",        "completed",
                                  "threshold",     "thresholdUnit", "meanReactionTimeMs",
                                  "file",          "fitThreshold",  "ciLow",
                                  "ciHigh",        "intervals",     "method",
                                  "playedAsBuilt", "trialsChecked", "carrierHz",
                                  "condition"}));
    // Row 0 is the header, so row(i) is the i-th run by start time.
    const auto row = [&](int i) {
        QStringList r;
        for (const QJsonValue &v : rows[i].toArray())
            r << v.toString();
        return r;
    };
    // The complete line of a1, the run with a fit and a playback check. The last two cells are
    // empty: carrierHz for a noise run, and condition because this run has none.
    QCOMPARE(row(1), (QStringList{"2026-12-01T01:00:00+01:00",
                                  "SUB001",
                                  "test",
                                  "1",
                                  "noise",
                                  "modulation depth",
                                  "new in every interval",
                                  "0",
                                  "dB FS",
                                  "both",
                                  "40",
                                  "TRUE",
                                  "10",
                                  "%",
                                  "800",
                                  m_folder + "/a1.json",
                                  "11.5",
                                  "8.25",
                                  "15",
                                  "4",
                                  "weighted up-down",
                                  "39",
                                  "40",
                                  "",
                                  ""}));
    // From fitThreshold to the end. What was not measured is an empty cell, not a zero or the dash
    // and words that the table shows.
    QCOMPARE(row(2).mid(16), (QStringList{"", "", "", "4", "weighted up-down", "", "", "", ""}));
    // The interrupted run keeps its number of trials and its unit, but its threshold is left out.
    QCOMPARE(row(4).mid(10, 4), (QStringList{"40", "FALSE", "", "%"}));
    QCOMPARE(row(5).mid(12, 2), (QStringList{"5", "Hz"}));
    // Holds a quote and a comma, so it comes back whole only if the field was quoted and the inner
    // quote doubled.
    QCOMPARE(row(10).mid(1, 1), QStringList{"L\"1, 2"});
    QCOMPARE(row(10).mid(7, 3), (QStringList{"65.5", "dB SPL", "left"}));

    // Only the shown rows, in the table's order.
    choose(w.comboBoxMainParameter, "carrier frequency");
    // By start time 5 Hz would come first; sorted downwards 7 Hz does, which tells the table's
    // order from the model's.
    w.tableView->sortByColumn(RunsModel::Threshold, Qt::DescendingOrder);
    const QString shownPath = m_dir.filePath("export/carrier frequency.csv");
    // The same dialog object is given a new answer, since its first one has been used up.
    dialogs.setAnswers({shownPath});
    w.pushButtonExport->click();
    QCOMPARE(boxes.seen().size(), 0);
    QFile f(shownPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Read as plain bytes: three lines, each with its line end, split into four parts, the last
    // one empty.
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines.size(), 4); // header, two rows, the last line's end
    QVERIFY(lines[1].contains(",7,Hz,"));
    QVERIFY(lines[2].contains(",5,Hz,"));
}

void TestRunsWindow::readingLeavesFolderAlone()
{
    // Compared after two readings in the same window, so what a refresh might write is covered
    // too.
    const QMap<QString, QString> before = snapshot(m_folder);
    RunsWindow w;
    QVERIFY(read(w));
    QVERIFY(read(w));
    QCOMPARE(snapshot(m_folder), before);
}

// A folder of runs, their settings and block files: nothing to report.
void TestRunsWindow::nothingSkippedSaysNothing()
{
    // A folder of its own, because the shared one contains files that are skipped. read() cannot
    // be used, as it is tied to that shared folder.
    QTemporaryDir dir;
    QVERIFY(write(dir.filePath("a1.json"), describedRunText(run("SUB001", 1, 1, 1, 11))));
    Block block;
    addCondition(block, Data());
    QVERIFY(write(dir.filePath("block.json"), blockFileText(block, "0.6.2")));
    RunsWindow w;
    QSignalSpy done(&w, &RunsWindow::readingFinished);
    w.setFolder(dir.path());
    w.show();
    w.refresh();
    QVERIFY(done.wait(10000));
    QCOMPARE(w.model->rowCount(), 1);
    QCOMPARE(w.labelSkipped->text(), QString());
    // The label has to be hidden as well as empty, so that it takes no room in the window.
    QVERIFY(!w.labelSkipped->isVisible());
}

void TestRunsWindow::openedFromMainWindow()
{
    MainWindow main;
    // The folder comes from the panel's field at the moment of the click, not from the run's data.
    main.lineEditFilePath->setText(m_folder);
    main.sessionOptions->pushButtonRuns->click();
    QVERIFY(main.sessionOptions->runsWindow);
    // The spy can be made only once the window exists, after the click. That is early enough,
    // because the reading ends while wait() runs the event loop.
    QSignalSpy done(main.sessionOptions->runsWindow, &RunsWindow::readingFinished);
    QVERIFY(main.sessionOptions->runsWindow->isVisible());
    QCOMPARE(main.sessionOptions->runsWindow->folder(), m_folder);
    QCOMPARE(main.sessionOptions->runsWindow->labelFolder->text(), "Folder: " + m_folder);
    QVERIFY(done.wait(10000));
    QCOMPARE(main.sessionOptions->runsWindow->model->rowCount(), 10);
    // A second click reads the folder again in the same window; a click
    // during a reading, after the folder changed, reads the new folder.
    RunsWindow *first = main.sessionOptions->runsWindow;
    main.sessionOptions->pushButtonRuns->click();
    QVERIFY(done.wait(10000));
    // The same pointer: the click must not open a second window.
    QCOMPARE(main.sessionOptions->runsWindow, first);
    main.lineEditFilePath->setText(m_folder + "/day2");
    main.sessionOptions->pushButtonRuns->click();
    // Changed without waiting in between, so the second click falls into the reading of day2.
    main.lineEditFilePath->setText(m_folder + "/day2/late");
    main.sessionOptions->pushButtonRuns->click();
    // Forgets the signal of the reading before, so that the count below covers just the two clicks
    // in a row.
    done.clear();
    QVERIFY(done.wait(10000));
    // The reading that was overtaken must not report an end of its own.
    QCOMPARE(done.size(), 1);
    // day2 as a whole would give two runs, b1 and b2; the single row shows that the result is that
    // of day2/late.
    QCOMPARE(main.sessionOptions->runsWindow->model->rowCount(), 1);
    QCOMPARE(main.sessionOptions->runsWindow->folder(), m_folder + "/day2/late");
}

FDMD_TEST_MAIN(TestRunsWindow)
#include "tst_runswindow.moc"
