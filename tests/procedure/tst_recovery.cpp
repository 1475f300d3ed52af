#include "filedialoganswer.h"
#include "journal.h"
#include "journalfiles.h"
#include "journalwriter.h"
#include "modalanswer.h"
#include "recoveryrun.h"
#include "resultsfile.h"
#include "staircase.h"
#include "testmain.h"
#include "trackmethods.h"
#include "trackoptions.h"
#include "trackrule.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Runs that end before their time — the process killed, the listener window
// closed — lose no answered trial and can be resumed to the end an
// uninterrupted run would have reached.
class TestRecovery : public QObject
{
    Q_OBJECT
private slots:
    void killedRunIsResumed();
    void journalOfTheLastReleaseIsResumed();
    void killedMethodRunIsResumed_data();
    void killedMethodRunIsResumed();
    void closedListenerWindow_data();
    void closedListenerWindow();
    void closedMainWindow_data();
    void closedMainWindow();
    void unwritableJournal();
    void journalsFoundAtStart_data();
    void journalsFoundAtStart();
};

namespace {
// The recovery run's track as an uninterrupted run goes: the value of every
// trial, the answers' correctness, and the threshold.
struct Track
{
    // Depths as fractions, so 0.5 is 50 %. Entry i belongs to the same trial as entry i of
    // `correct`.
    QVector<double> values;
    QVector<bool> correct;
    double threshold = 0;
};

Track uninterruptedTrack()
{
    Data d;
    d.mainParameter = 1;
    d.nReversals = RecoveryRun::kReversals;
    d.nReversalsToCalc = 4;
    d.reversalValues = QVector<double>(d.nReversals, 0.0);
    resetDeviantStart(1, d.md, d.fd, d.cf);
    Track t;
    for (;;) {
        const bool c = RecoveryRun::heard(d.md[1]);
        t.values.append(d.md[1]);
        t.correct.append(c);
        ++d.nTrials;
        d.records.append(scoreAnswer(1, d.md[1], d.fd[1], 2, c ? 2 : 3, 0));
        if (advanceTrack(d))
            break;
        moveDeviant(d, d.track);
    }
    t.threshold = thresholdEstimate(d.reversalValues, d.nReversals, d.nReversalsToCalc);
    return t;
}

// The same for the other methods (RecoveryRun::setMethod), from their plain
// objects: the transformed rule from 50 %, constant stimuli's order from the
// run's seed (11), psi's choices. threshold is left 0.
Track uninterruptedMethodTrack(const QString &method)
{
    Track t;
    const auto answer = [&t](double value) {
        t.values.append(value);
        t.correct.append(RecoveryRun::heard(value));
        return t.correct.last();
    };
    if (method == "transformed") {
        TrackRule rule;
        rule.method = TrackMethod::TransformedUpDown;
        TransformedUpDown m(rule, 0.5, 1.0, RecoveryRun::kReversals);
        while (!m.finished())
            m.answer(answer(m.value()));
    } else if (method == "constant") {
        QRandomGenerator rng(11);
        const ConstantStimuli m({0.2, 0.4, 0.6}, 3, rng);
        for (double v : m.order())
            answer(v);
    } else if (method == "psi") {
        PsiMethod m(psiGridFor(1, 2.0 / 3.0), 2.0 / 3.0, 0.5);
        for (int i = 0; i < 10; ++i) {
            const double v = m.value();
            m.answer(m.valueDb(), answer(v));
        }
    }
    return t;
}

// Starts the runner with `arguments` and kills it with SIGKILL (no handler,
// no clean-up) once it says it plays the trial after its answers; empty on
// success, else what went wrong.
QString killWhilePlaying(const QStringList &arguments)
{
    QProcess victim;
    victim.start(RECOVERY_RUNNER, arguments);
    if (!victim.waitForStarted(5000))
        return "the runner did not start";
    QByteArray said;
    QElapsedTimer t;
    t.start();
    while (!said.contains("PLAYING") && t.elapsed() < 30000 &&
           victim.state() == QProcess::Running) {
        victim.waitForReadyRead(100);
        said += victim.readAllStandardOutput();
    }
    victim.kill();
    victim.waitForFinished(5000);
    if (!said.contains("PLAYING " + arguments.value(1).toUtf8()))
        return QString::fromUtf8(said);
    return QString();
}

// Splits the results file into rows of tab-separated cells. A file that cannot be opened reads as
// empty and gives no rows, which compareWithTrack() then reports as a wrong count.
QList<QByteArrayList> resultRows(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QList<QByteArrayList> rows;
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Starts at 1 to pass over the header. Lines end in CR LF, so trimming takes off the CR that
    // splitting at the line feed leaves, and the blank piece after the last line is dropped.
    for (int i = 1; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty())
            rows.append(lines[i].trimmed().split('\t'));
    return rows;
}

// Reads the JSON description beside the results: run.txt has run.json. A missing or unreadable
// file gives an empty object.
QJsonObject description(const QString &resultsPath)
{
    QFile f(resultsPath.left(resultsPath.lastIndexOf('.')) + ".json");
    f.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(f.readAll()).object();
}

// The results file holds the uninterrupted track, row by row.
QString compareWithTrack(const QList<QByteArrayList> &rows, const Track &t, int count)
{
    // Returns an empty string on a match, otherwise the first difference. `count` may be smaller
    // than the track, since a run broken off after two trials has to hold just its first two rows.
    if (rows.size() != count)
        return QString("%1 rows, expected %2").arg(rows.size()).arg(count);
    for (int i = 0; i < count; ++i) {
        // Compared as text in the file's own format: a depth of 0.5 must read "50.000000" in
        // column 0, and column 3 holds 1 for a correct answer. value() returns an empty cell for a
        // short row, so such a row counts as a mismatch instead of stopping the test.
        const QString value = QString::number(t.values[i] * 100, 'f', 6);
        if (rows[i].value(0) != value.toLatin1() || rows[i].value(3) != (t.correct[i] ? "1" : "0"))
            return QString("row %1: %2 %3, the uninterrupted run has %4 %5")
                .arg(i + 1)
                .arg(QString(rows[i].value(0)), QString(rows[i].value(3)), value)
                .arg(t.correct[i]);
    }
    return QString();
}
} // namespace

// The program is killed with SIGKILL while a trial plays; started again, it
// offers the run, resumes it and ends it as if it had never stopped.
void TestRecovery::killedRunIsResumed()
{
    QTemporaryDir dir;
    const QString runs = dir.filePath("runs");
    const QString killed = killWhilePlaying({runs, "4"});
    QVERIFY2(killed.isEmpty(), qPrintable(killed));

    // Every answered trial is on disk; the trial that was playing is not.
    const QStringList journals = listJournals(runs);
    QCOMPARE(journals.size(), 1);
    QCOMPARE(readJournal(journals[0]).records.size(), 4);

    MainWindow w;
    ModalAnswer boxes;
    RecoveryRun::resumeFrom(w, runs, boxes);
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Interrupted run"));
    QVERIFY2(boxes.seen()[0].text.contains("KILL01") &&
                 boxes.seen()[0].text.contains("4 trials answered"),
             qPrintable(boxes.seen()[0].text));
    QVERIFY(w.subjectWindow);
    QVERIFY(!w.isEnabled());
    QCOMPARE(w.data.records.size(), 4);
    QCOMPARE(w.data.nTrials, 4);
    QCOMPARE(w.lineEditSubCode->text(), QString("KILL01"));
    QCOMPARE(w.lineEditNReversals->text(), QString::number(RecoveryRun::kReversals));
    QCOMPARE(w.trendY.size(), 4);

    const QString path = dir.filePath("results/run.txt");
    const QString shown = RecoveryRun::finishAndSave(w, boxes, path);
    QVERIFY(!shown.isEmpty());

    const Track track = uninterruptedTrack();
    const QString mismatch = compareWithTrack(resultRows(path), track, track.values.size());
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY(std::abs(w.data.threshold - track.threshold) < 1e-12);
    QCOMPARE(w.data.reversalCount, RecoveryRun::kReversals);

    const QJsonObject d = description(path);
    QCOMPARE(d.value("trials").toInt(), track.values.size());
    QCOMPARE(d.value("completed").toBool(), true);
    QCOMPARE(d.value("resumed").toInt(), 1);
    QCOMPARE(d.value("randomSeed").toVariant().toLongLong(), 11LL);
    QCOMPARE(d.value("resultsFile").toString(), QString("run.txt"));
    QCOMPARE(d.value("thresholdUnit").toString(), QString("%"));
    // The listener window showed the same threshold.
    QVERIFY2(shown.startsWith("Modulation Threshold = " +
                              QString::number(d.value("threshold").toDouble(), 'g', 6) + " %"),
             qPrintable(shown + " / " + QString::number(d.value("threshold").toDouble())));
    QVERIFY(listJournals(runs).isEmpty());
}

// A run interrupted under 0.6.2, whose journal names Data's members in their
// own units, is resumed by this version through the window and finished:
// its seven trials come first in the results file, as they were answered.
void TestRecovery::journalOfTheLastReleaseIsResumed()
{
    QTemporaryDir dir;
    QFile fixture(QString(JOURNAL_FIXTURES) + "/journal-0.6.2.jsonl");
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const QByteArray old = fixture.readAll();
    const ParsedJournal before = parseJournal(old);
    QVERIFY2(before.ok(), qPrintable(before.problem));
    // Played here: this machine's output, a results folder of the test's
    // own, short sounds and no feedback, so that the rest is quick.
    QByteArray bytes = old;
    bytes.replace("\"outputDevice\":\"Lab headphones\"", "\"outputDevice\":\"system default\"")
        .replace("\"filePath\":\"/home/lab/results\"",
                 "\"filePath\":\"" + dir.filePath("results").toUtf8() + "\"")
        .replace("\"dur\":[0.45,0.55]", "\"dur\":[0.05,0.05]")
        .replace("\"silentInterval\":0.333", "\"silentInterval\":0.05")
        .replace("\"nReversals\":9", "\"nReversals\":5")
        .replace("\"feedback\":1", "\"feedback\":0")
        .replace("\"fullScreen\":true", "\"fullScreen\":false");
    const QString runs = dir.filePath("runs");
    QVERIFY(QDir().mkpath(runs));
    QFile journal(runs + "/J_20261218-200719.jsonl");
    QVERIFY(journal.open(QIODevice::WriteOnly) && journal.write(bytes) == bytes.size());
    journal.close();

    ModalAnswer boxes;
    MainWindow w;
    RecoveryRun::resumeFrom(w, runs, boxes);
    QCOMPARE(boxes.seen().size(), 1);
    QVERIFY2(boxes.seen()[0].text.contains(QString::fromUtf8("Jürgen")) &&
                 boxes.seen()[0].text.contains("7 trials answered, 3 of 5 reversals"),
             qPrintable(boxes.seen()[0].text));
    QVERIFY(w.subjectWindow);
    QCOMPARE(w.data.records.size(), 7);
    QCOMPARE(w.lineEditSubCode->text(), QString::fromUtf8("Jürgen"));
    QCOMPARE(w.trackOptions->lineEditTarget->text(), QString("75"));

    const QString path = dir.filePath("results/resumed.txt");
    QVERIFY(!RecoveryRun::finishAndSave(w, boxes, path).isEmpty());
    const QList<QByteArrayList> rows = resultRows(path);
    QVERIFY2(rows.size() > 7, qPrintable(QString::number(rows.size())));
    for (int i = 0; i < 7; ++i) {
        const Record &r = before.records[i];
        const QByteArrayList &f = rows[i];
        QCOMPARE(f.value(0).toDouble(), QString::number(r.parameterValue * 100, 'f', 6).toDouble());
        QCOMPARE(f.value(1).toInt(), r.stimPosition);
        QCOMPARE(f.value(2).toInt(), r.response);
        QCOMPARE(f.value(3).toInt(), r.correctness ? 1 : 0);
    }
    const QJsonObject d = description(path);
    QCOMPARE(d.value("resumed").toInt(), 1);
    QCOMPARE(d.value("completed").toBool(), true);
    QCOMPARE(d["settings"]["subjectCode"].toString(), QString::fromUtf8("Jürgen"));
    QCOMPARE(d["settings"]["track"]["targetPercent"].toDouble(), 75.0);
    QVERIFY(listJournals(runs).isEmpty());
}

void TestRecovery::killedMethodRunIsResumed_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("transformed up-down") << "transformed";
    QTest::newRow("constant stimuli") << "constant";
    QTest::newRow("psi") << "psi";
}

// Each method picks its values as its rule says, and a run killed after four
// answers goes on with the same method from its trials: the file holds the
// uninterrupted run's values, row by row, and the description its method.
void TestRecovery::killedMethodRunIsResumed()
{
    QFETCH(QString, method);
    QTemporaryDir dir;
    const QString runs = dir.filePath("runs");
    const QString killed = killWhilePlaying({runs, "4", method});
    QVERIFY2(killed.isEmpty(), qPrintable(killed));
    QCOMPARE(listJournals(runs).size(), 1);

    MainWindow w;
    ModalAnswer boxes;
    RecoveryRun::resumeFrom(w, runs, boxes);
    QVERIFY(w.subjectWindow);
    QCOMPARE(w.data.records.size(), 4);
    QCOMPARE(w.trackOptions->comboBoxMethod->currentText(),
             trackMethodNames().value(int(w.data.track.method)));
    const QString path = dir.filePath("results/run.txt");
    const QString shown = RecoveryRun::finishAndSave(w, boxes, path);
    QVERIFY(!shown.isEmpty());

    const Track track = uninterruptedMethodTrack(method);
    const QString mismatch = compareWithTrack(resultRows(path), track, track.values.size());
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    if (method == "constant") {
        // Each value three times, not in the listed order.
        for (double v : {0.2, 0.4, 0.6})
            QCOMPARE(track.values.count(v), 3);
        QVERIFY(track.values != (QVector<double>{0.2, 0.2, 0.2, 0.4, 0.4, 0.4, 0.6, 0.6, 0.6}));
    }
    if (method == "transformed") {
        // Down only after two correct in a row, up after each wrong answer,
        // by 2 dB, and by 1 dB from the second reversal.
        int inRow = 0;
        for (int i = 1; i < track.values.size(); ++i) {
            const double db = 20 * std::log10(track.values[i] / track.values[i - 1]);
            inRow = track.correct[i - 1] ? inRow + 1 : 0;
            const bool down = inRow == 2;
            if (down)
                inRow = 0;
            const bool ok =
                down ? (std::abs(db + 2) < 1e-9 || std::abs(db + 1) < 1e-9)
                : !track.correct[i - 1]
                    ? (std::abs(db - 2) < 1e-9 || std::abs(db - 1) < 1e-9 || track.values[i] == 1.0)
                    : std::abs(db) < 1e-12;
            QVERIFY2(ok, qPrintable(QString("trial %1: %2 dB").arg(i + 1).arg(db)));
        }
    }

    const QJsonObject d = description(path);
    QCOMPARE(d.value("completed").toBool(), true);
    QCOMPARE(d.value("resumed").toInt(), 1);
    QCOMPARE(d.value("trials").toInt(), track.values.size());
    QCOMPARE(d["settings"]["method"].toString(),
             trackMethodNames().value(int(w.data.track.method)));
    const QJsonObject own = d["analysis"]["methodEstimate"].toObject();
    QCOMPARE(own.value("method").toString(), d["settings"]["method"].toString());
    if (method == "psi") {
        // The listener's threshold is the posterior mean, as described.
        QVERIFY2(std::abs(own.value("threshold").toDouble() - d.value("threshold").toDouble()) <
                     1e-4 * d.value("threshold").toDouble(),
                 qPrintable(QJsonDocument(own).toJson()));
        QCOMPARE(own.value("interval").toArray().size(), 2);
        QVERIFY(own.value("slope").toDouble() > 0);
    }
    QVERIFY2(shown.startsWith("Modulation Threshold = " +
                              QString::number(d.value("threshold").toDouble(), 'g', 6) + " %"),
             qPrintable(shown));
    QVERIFY(listJournals(runs).isEmpty());
}

void TestRecovery::closedListenerWindow_data()
{
    QTest::addColumn<QStringList>("answers"); // to the boxes after the close confirmation
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("kept");
    QTest::newRow("Save") << QStringList{"Save"} << true << false;
    QTest::newRow("Discard, Yes") << QStringList{"Discard", "Yes"} << false << false;
    // "No" to the warning leads back to the offer, which is why a third answer is needed; closing
    // that box leaves the journal in place.
    QTest::newRow("Discard, No, Escape")
        << QStringList{"Discard", "No", "<Escape>"} << false << true;
    QTest::newRow("Escape") << QStringList{"<Escape>"} << false << true;
    QTest::newRow("Resume") << QStringList{"Resume"} << true << false;
}

// The listener closes the window after two answers: the run is offered at
// once, and each choice does what it says.
void TestRecovery::closedListenerWindow()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, saved);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString runs = dir.filePath("runs");
    const QString path = dir.filePath("run.txt");
    MainWindow w;
    w.runJournal->setFolder(runs);
    RecoveryRun::setUp(w);
    w.show();
    w.pushButtonView->click();
    w.pushButtonGo->click();
    SubjectWindow *s = w.subjectWindow;
    QVERIFY(s);
    bool answering = true;
    RecoveryRun::listen(w, &answering);
    ModalAnswer boxes;
    // The first "Yes" confirms closing the listener window; the row's answers follow in the order
    // the boxes open.
    boxes.setAnswerTexts(QStringList{"Yes"} + answers);
    FileDialogAnswer dialogs({path});
    bool closed = false;
    connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
        // Acts while the third trial's first interval sounds. `closed` is needed because a resumed
        // run plays that trial again with two records still, and would otherwise be closed a
        // second time.
        if (index == 1 && w.data.records.size() == 2 && !closed) {
            closed = true;
            answering = false;
            // Posted to the event loop so that the window closes after the soundPlaying signal has
            // been dealt with, not inside it.
            QTimer::singleShot(0, s, [s] { s->close(); });
        }
    });
    s->pushButtonIAmReady->click();
    QTRY_VERIFY_WITH_TIMEOUT(boxes.seen().size() >= 1 + answers.size(), 20000);
    QCOMPARE(boxes.seen()[0].title, QString("Confirmation MessageBox"));
    QCOMPARE(boxes.seen()[1].title, QString("Interrupted run"));
    QVERIFY2(boxes.seen()[1].text.contains("KILL01") &&
                 boxes.seen()[1].text.contains("2 trials answered"),
             qPrintable(boxes.seen()[1].text));
    if (answers.contains("Discard"))
        QCOMPARE(boxes.seen()[2].text, QString("The trials of this run will be lost."));

    const Track track = uninterruptedTrack();
    int rows = 2;
    if (answers.first() == "Resume") {
        QVERIFY(w.subjectWindow && w.subjectWindow != s);
        QCOMPARE(w.data.records.size(), 2);
        QSignalSpy done(&w, &MainWindow::doneDataCollection);
        // The listener connected above looks up w.subjectWindow at each trial, so it serves the
        // new window once it may answer again. Calling finishAndSave() here would connect a second
        // listener and click twice per trial.
        answering = true;
        w.subjectWindow->pushButtonIAmReady->click();
        QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, 60000);
        rows = track.values.size();
        boxes.setAnswerTexts({"Yes"}); // "Done" confirmed; the save dialog follows
        w.subjectWindow->pushButtonDone->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path) == saved, 5000);
    // When no file is expected the wait above ends at once; this pause gives one written by
    // mistake time to appear before the check is repeated.
    QTest::qWait(50);
    QCOMPARE(QFileInfo::exists(path), saved);
    QCOMPARE(listJournals(runs).size(), kept ? 1 : 0);
    if (kept)
        QCOMPARE(readJournal(listJournals(runs)[0]).records.size(), 2);
    if (!saved)
        return;
    const QString mismatch = compareWithTrack(resultRows(path), track, rows);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    const QJsonObject d = description(path);
    QCOMPARE(d.value("trials").toInt(), rows);
    QCOMPARE(d.value("completed").toBool(), rows > 2);
    QCOMPARE(d.value("resumed").toInt(), rows > 2 ? 1 : 0);
    // Two correct answers make no reversal, so a run saved at that point has a null threshold.
    QCOMPARE(d.value("threshold").isNull(), rows == 2);
}

void TestRecovery::closedMainWindow_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("Yes: quit and keep the run") << true;
    QTest::newRow("No: nothing changes") << false;
}

// The experimenter closes the main window after two answers. "Yes" keeps the
// run in its journal and closes both windows; the next start resumes it and
// ends it as if it had not stopped. "No" leaves the run going.
void TestRecovery::closedMainWindow()
{
    QFETCH(bool, quit);
    QTemporaryDir dir;
    const QString runs = dir.filePath("runs");
    const QString path = dir.filePath("run.txt");
    const Track track = uninterruptedTrack();
    {
        // This window lives in a block of its own so that it is destroyed before the next one
        // opens, as when the program is quit and started again. Its destruction must leave the
        // journal alone.
        MainWindow w;
        w.runJournal->setFolder(runs);
        RecoveryRun::setUp(w);
        w.show();
        w.pushButtonView->click();
        w.pushButtonGo->click();
        // Becomes null if the window is deleted, so the wait below can test it without reading
        // freed memory.
        QPointer<SubjectWindow> s = w.subjectWindow;
        QVERIFY(s);
        bool answering = true;
        RecoveryRun::listen(w, &answering);
        ModalAnswer boxes(quit ? QMessageBox::Yes : QMessageBox::No);
        bool asked = false;
        connect(&w, &MainWindow::soundPlaying, this, [&](int index) {
            if (index == 1 && w.data.records.size() == 2 && !asked) {
                asked = true;
                // After "No" the run has to go on to its end, so the listener keeps answering;
                // after "Yes" no third answer may slip in.
                answering = !quit;
                QTimer::singleShot(0, &w, [&w] { w.close(); });
            }
        });
        QSignalSpy done(&w, &MainWindow::doneDataCollection);
        s->pushButtonIAmReady->click();
        QTRY_VERIFY_WITH_TIMEOUT(boxes.seen().size() == 1, 20000);
        QCOMPARE(boxes.seen()[0].title, QString("Quit"));
        QCOMPARE(boxes.seen()[0].text,
                 QString("A run is under way. Quit and keep it as an interrupted run?"));
        if (!quit) {
            QVERIFY(w.isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, 60000);
            QCOMPARE(w.data.records.size(), track.values.size());
            // The box answer was "No" up to here; "Done" needs its confirmation accepted.
            boxes.setAnswer(QMessageBox::Yes);
            FileDialogAnswer dialogs({path});
            s->pushButtonDone->click();
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 5000);
            return;
        }
        QTRY_VERIFY(!w.isVisible() && s && !s->isVisible());
        // Leaves time for a late second box, such as the listener window's own close confirmation,
        // to show up.
        QTest::qWait(300);
        QCOMPARE(boxes.seen().size(), 1); // the listener is not asked
        QCOMPARE(w.data.records.size(), 2);
    }
    const QStringList journals = listJournals(runs);
    QCOMPARE(journals.size(), 1);
    QCOMPARE(readJournal(journals[0]).records.size(), 2);

    MainWindow w;
    ModalAnswer boxes;
    RecoveryRun::resumeFrom(w, runs, boxes);
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Interrupted run"));
    QVERIFY(w.subjectWindow);
    QVERIFY(!RecoveryRun::finishAndSave(w, boxes, path).isEmpty());
    const QString mismatch = compareWithTrack(resultRows(path), track, track.values.size());
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(description(path).value("resumed").toInt(), 1);
}

// A journal that cannot be written is told once; the run goes on and its
// results are saved as usual.
void TestRecovery::unwritableJournal()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("run.txt");
    MainWindow w;
    w.runJournal->setFolder("/dev/null/runs"); // below a file: no folder can be made
    RecoveryRun::setUp(w);
    // Two reversals keep it short: the track above reaches the second one on its fifth trial.
    w.lineEditNReversals->setText("2");
    w.lineEditNReversalsToCalc->setText("2");
    w.show();
    w.pushButtonView->click();
    w.pushButtonGo->click();
    QVERIFY(w.subjectWindow);
    RecoveryRun::listen(w);
    ModalAnswer boxes;
    FileDialogAnswer dialogs({path});
    QSignalSpy done(&w, &MainWindow::doneDataCollection);
    w.subjectWindow->pushButtonIAmReady->click();
    QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, 30000);
    // Several answers were given by now, each with a trial to be journalled, yet only one box may
    // have opened.
    QCOMPARE(boxes.seen().size(), 1);
    boxes.setAnswer(QMessageBox::Yes);
    w.subjectWindow->pushButtonDone->click();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 5000);
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    QVERIFY2(boxes.seen()[0].text.contains("/dev/null/runs"), qPrintable(boxes.seen()[0].text));
    QVERIFY(w.data.records.size() >= 3);
    QCOMPARE(resultRows(path).size(), w.data.records.size());
}

void TestRecovery::journalsFoundAtStart_data()
{
    QTest::addColumn<int>("trials");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<bool>("kept");
    // Nothing answered: nothing to recover, so no box and no journal left.
    QTest::newRow("no trial answered") << 0 << false << 0 << false;
    // Completed but not saved: no trial is left to play, so "Resume" cannot
    // be pressed, and the journal waits for "Save" or "Discard".
    QTest::newRow("completed, not saved") << 2 << true << 1 << true;
}

void TestRecovery::journalsFoundAtStart()
{
    QFETCH(int, trials);
    QFETCH(bool, completed);
    QFETCH(int, boxes);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString runs = dir.filePath("runs");
    {
        // Writes the journal by hand, without playing a run. The block closes the writer before
        // the window reads the folder.
        Data d;
        d.mainParameter = 1;
        JournalStart start;
        start.started = QDateTime::currentDateTime();
        JournalWriter writer;
        // open() and append() return an error text, so an empty one means success.
        QVERIFY(writer.open(newJournalPath(runs, d.subCode, start.started)).isEmpty());
        QVERIFY(writer.append(journalHeaderLine(d, start)).isEmpty());
        for (int i = 0; i < trials; ++i) {
            // The record is added and nTrials brought level with it before journalTrialLine() is
            // called, as the line is made from the whole of `d`.
            d.records.append(scoreAnswer(1, d.md[1], d.fd[1], 2, 2, 500));
            d.nTrials = d.records.size();
            QVERIFY(writer.append(journalTrialLine(d)).isEmpty());
        }
        if (completed)
            QVERIFY(
                writer.append(journalEventLine(JournalEvent::Completed, start.started)).isEmpty());
    }
    MainWindow w;
    w.runJournal->setFolder(runs);
    w.show();
    ModalAnswer answers;
    answers.setAnswerTexts({"Resume"}); // a disabled button is not pressed: the box is closed
    offerInterruptedRunsIn(w);
    QCOMPARE(answers.seen().size(), boxes);
    if (boxes)
        QVERIFY2(answers.seen()[0].text.contains("completed"), qPrintable(answers.seen()[0].text));
    // No listener window and an enabled main window show that no run was resumed, whichever row is
    // tested.
    QVERIFY(!w.subjectWindow);
    QVERIFY(w.isEnabled());
    QCOMPARE(listJournals(runs).size(), kept ? 1 : 0);
}

FDMD_TEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
