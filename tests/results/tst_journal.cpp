/*
 * Checks that a run written as lines of JSON reads back exactly and can be continued as if it had
 * never stopped. Helpers build unusual settings, a simulated listener and short journals;
 * answerOneTrial changes a Data and appends its line, so state and journal grow together. The
 * tests give these bytes to parseJournal, or pass them through JournalWriter and readJournal, and
 * applyJournal carries the result into a new Data. A damaged header makes the journal unusable,
 * while damage further on costs the lines from the bad one onward. Time text, file names and
 * unwritable paths are tested on their own.
 */
#include "journal.h"
#include "journalfiles.h"
#include "journalwriter.h"
#include "staircase.h"
#include "trackrule.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// The journal of a run: its lines, reading them back after a crash, resuming
// the staircase from them, the file name and the durable writer.
class TestJournal : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip();
    void journalWithoutLevelUnit();
    // Qt Test calls the slot ending in _data first and then runs the slot of the same name once
    // for each row it added.
    void cutOrBadLastLine_data();
    void cutOrBadLastLine();
    void resumedWriterDropsTheCutLine();
    void unreadableHeader_data();
    void unreadableHeader();
    void headerWithoutListenerChoices();
    void staircaseReplay_data();
    void staircaseReplay();
    void isoTime_data();
    void isoTime();
    void safeFileStem_data();
    void safeFileStem();
    void fileNames();
    void unwritableFolder_data();
    void unwritableFolder();
};

namespace {
// Every setting away from its default, so that one left out is seen.
Data unusualSettings()
{
    Data d;
    d.sesType = 0;
    d.soundType = 1;
    d.mainParameter = 1;
    d.noiseMode = 1;
    d.fs = 44100;
    d.dur = {0.45, 0.55};
    d.cf = {1234.5, 1111.25};
    d.fm = {8.5, 9.25};
    // The second depth has 16 significant digits, so a writer that rounds numbers fails the exact
    // comparison in settingsDifference.
    d.md = {0.125, 0.6180339887498949};
    // As the panel gives it: the difference typed in Hz over the carrier.
    d.fd = {1.2345 / 1234.5, 0.0};
    d.rampDur = 0.01;
    d.levelDbFs = -12.5;
    d.outputDevice = "Lab headphones";
    d.ear = 2;
    d.nReversals = 9;
    d.nReversalsToCalc = 5;
    d.silentInterval = 0.333;
    // The umlaut, quotes, tab and slash check both the UTF-8 encoding and the JSON escaping of
    // text.
    d.subCode = QString::fromUtf8("Jürgen \"K\"\t/1");
    d.sesNum = 42;
    d.filePath = QString::fromUtf8("/home/lab/Résultats");
    d.fileName = "J_test042.txt";
    d.resetMdFd = false;
    d.saveDataToFile = true;
    d.levelUnit = 1;
    d.levelDbSpl = 71.25;
    d.calibration.device = QString::fromUtf8("USB / Kopfhörer");
    d.calibration.ear = "left";
    d.calibration.dbSplFullScaleSine = 101.5;
    d.calibration.toneHz = 1000;
    d.calibration.date = "2026-12-17";
    d.feedback = 1;
    d.listenerScreen = "HDMI-2";
    d.fullScreen = true;
    // Assigning the braces replaces the whole rule, so the method and the fields after it must be
    // set below this line, or they would fall back to their defaults.
    d.track = {79.4, 1.5, 0.75, 120};
    d.track.method = TrackMethod::TransformedUpDown;
    d.track.correctInRow = 3;
    d.track.constantValues = {1.5, 3};
    d.track.presentations = 7;
    d.intervals = {3, {1, 2, 3}};
    d.checkPlayback = false;
    d.checkThrough = 1;
    d.checkInput = "Line in";
    d.repeatNotPlayedAsBuilt = true;
    d.showResult = false;
    // The sample counts follow from fs and dur, so this line has to stay after both. At 44100 Hz,
    // 0.45 s is 19845 samples and 0.55 s is 24255.
    d.nSamples = {sampleCount(d.fs, d.dur[0]), sampleCount(d.fs, d.dur[1])};
    return d;
}

JournalStart someStart()
{
    JournalStart s;
    // The largest 32-bit unsigned value: a seed that passed through a signed 32-bit integer would
    // come back as -1.
    s.seed = 4294967295u;
    // A fixed offset of one hour, not the local zone, keeps the expected texts the same on a
    // machine in another time zone.
    s.started = QDateTime(QDate(2026, 12, 18), QTime(20, 7, 19), Qt::OffsetFromUTC, 3600);
    s.programVersion = "0.6.2";
    s.device = QString::fromUtf8("Built-in Audio Analog Stéreo");
    return s;
}

// The first setting in which a and b differ, empty when none does.
QString settingsDifference(const Data &a, const Data &b)
{
// Compares one member with == and, on a difference, returns its name as text from the enclosing
// function. Doubles must match exactly, and a NaN would count as a difference even from itself.
// The do/while wrapper makes each use a single statement that needs its semicolon.
#define FDMD_SAME(m)                                                                               \
    do {                                                                                           \
        if (!(a.m == b.m))                                                                         \
            return QStringLiteral(#m);                                                             \
    } while (false)
    // The members are listed by hand: a setting added to Data goes unchecked until it gets a line
    // here. Progress such as records, nTrials and reversalCount is left out, and the tests compare
    // it themselves.
    FDMD_SAME(sesType);
    FDMD_SAME(soundType);
    FDMD_SAME(mainParameter);
    FDMD_SAME(noiseMode);
    FDMD_SAME(fs);
    FDMD_SAME(dur);
    FDMD_SAME(nSamples);
    FDMD_SAME(cf);
    FDMD_SAME(fm);
    FDMD_SAME(md);
    FDMD_SAME(fd);
    FDMD_SAME(amp);
    FDMD_SAME(cfPhaseDeg);
    FDMD_SAME(fmPhaseDeg);
    FDMD_SAME(cfPhase);
    FDMD_SAME(fmPhase);
    FDMD_SAME(normalizePeak);
    FDMD_SAME(equalizeRms);
    FDMD_SAME(rampDur);
    FDMD_SAME(levelDbFs);
    FDMD_SAME(nReversals);
    FDMD_SAME(nReversalsToCalc);
    FDMD_SAME(silentInterval);
    FDMD_SAME(stepSizes);
    FDMD_SAME(stepUp);
    FDMD_SAME(stepDown);
    FDMD_SAME(subCode);
    FDMD_SAME(sesNum);
    FDMD_SAME(filePath);
    FDMD_SAME(fileName);
    FDMD_SAME(resetMdFd);
    FDMD_SAME(saveDataToFile);
    FDMD_SAME(levelUnit);
    FDMD_SAME(levelDbSpl);
    FDMD_SAME(calibration.device);
    FDMD_SAME(calibration.ear);
    FDMD_SAME(calibration.dbSplFullScaleSine);
    FDMD_SAME(calibration.toneHz);
    FDMD_SAME(calibration.date);
    FDMD_SAME(feedback);
    FDMD_SAME(listenerScreen);
    FDMD_SAME(fullScreen);
    FDMD_SAME(outputDevice);
    FDMD_SAME(ear);
    FDMD_SAME(track);
    FDMD_SAME(intervals);
    FDMD_SAME(checkPlayback);
    FDMD_SAME(checkThrough);
    FDMD_SAME(checkInput);
    FDMD_SAME(repeatNotPlayedAsBuilt);
    FDMD_SAME(showResult);
#undef FDMD_SAME
    return QString();
}

// Compares values and reaction times exactly, with no tolerance, because a journal must give back
// the same doubles.
bool sameRecords(const QVector<Record> &a, const QVector<Record> &b)
{
    // The sizes have to agree before the loop, which indexes b by the length of a.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].parameterValue != b[i].parameterValue || a[i].stimPosition != b[i].stimPosition ||
            a[i].response != b[i].response || a[i].correctness != b[i].correctness ||
            a[i].reactionTime != b[i].reactionTime)
            return false;
    return true;
}

// A listener who hears the deviant above a fixed value: the track falls to
// it and then zig-zags around it, collecting reversals.
bool hears(const Data &d)
{
    // Index 1 is the deviant. The main parameter decides whether its depth or its frequency
    // difference is judged.
    const double x = d.mainParameter == 1 ? d.md[1] : d.fd[1];
    // The comparison is strict: a depth of exactly 0.08 is not heard.
    return x > (d.mainParameter == 1 ? 0.08 : 0.006);
}

// One trial as the main window runs it: position, answer, scoring, track,
// deviant, journal line. Returns true when the run is complete.
bool answerOneTrial(Data &d, QByteArray &journal)
{
    // Counting comes first because position and reaction time derive from the trial number. Trial
    // 1 puts the deviant in interval 3, trial 2 in interval 2, and so on in turn. A resumed run
    // therefore gives the same answers only if nTrials was restored.
    ++d.nTrials;
    d.stimPosition = 2 + d.nTrials % 2;
    // A miss names the other of the two positions: 5 - 3 = 2 and 5 - 2 = 3.
    const int response = hears(d) ? d.stimPosition : 5 - d.stimPosition;
    // The record takes the deviant as it was played, so it must be made before moveDeviant changes
    // md and fd. The reaction time differs from trial to trial, 407.5 ms for the first and 415 ms
    // for the second, so swapped or repeated records are noticed.
    d.records.append(scoreAnswer(d.mainParameter, d.md[1], d.fd[1], d.stimPosition, response,
                                 400.0 + 7.5 * d.nTrials));
    // The track is advanced before the deviant moves, since moveDeviant works from the updated
    // state. After the last trial the deviant stays where it is.
    const bool complete = advanceTrack(d);
    if (!complete)
        moveDeviant(d, d.track);
    // Written last, so that the line holds the state after the trial, including the deviant for
    // the next one. A resumed run starts from these values.
    journal += journalTrialLine(d) + '\n';
    return complete;
}

// A run at its starting deviant with the other settings at their defaults. The main parameter is
// also stored in the Data because hears and scoreAnswer take it from there.
Data freshRun(int mainParameter)
{
    Data d;
    d.mainParameter = mainParameter;
    d.soundType = 0;
    resetDeviantStart(mainParameter, d.md, d.fd, d.cf);
    return d;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // The marker keeps a file that can't be opened apart from an empty one; unwritableFolder
    // relies on that.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A journal of five trials of a modulation run and one line appended after it.
QByteArray fiveTrials(Data *after = nullptr)
{
    // The state after the fifth trial goes to the caller on request, who can then answer a sixth
    // trial that fits the journal. The answers depend on nothing but the Data, so repeated calls
    // give the same records.
    Data d = freshRun(1);
    QByteArray bytes = journalHeaderLine(d, someStart()) + '\n';
    for (int i = 0; i < 5; ++i)
        answerOneTrial(d, bytes);
    if (after)
        *after = d;
    return bytes;
}
} // namespace

void TestJournal::roundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Data settings = unusualSettings();
    // Two states are kept: settings is what the header gets, run is what the trial lines should
    // leave behind.
    Data run = settings;
    // A reaction time of 1000000.25 needs nine significant digits, so output cut to six would lose
    // the fraction.
    run.records = {scoreAnswer(1, 0.6180339887498949, 0, 2, 2, 812),
                   scoreAnswer(1, 0.5, 0, 3, 2, 1e6 + 0.25)};
    run.md[1] = 0.39716411736214075;
    run.stepDirection = 3;
    run.reversalCount = 1;
    run.reversalValues = {0.5};

    // The folder runs does not exist yet in the new temporary folder, so open has to create it.
    const QString path = dir.filePath("runs/a.jsonl");
    const QDateTime later = someStart().started.addSecs(3600);
    {
        // The writer lives in its own block and is gone before the file is read back.
        JournalWriter w;
        // The writer's methods return the reason for a failure as text; an empty string means
        // success.
        QCOMPARE(w.open(path), QString());
        QCOMPARE(w.append(journalHeaderLine(settings, someStart())), QString());
        // The records are cut back to one and the reversal count to 0 to write the first trial's
        // line as it would look during a run. The second record is then put back for its own line,
        // which restores the state compared below.
        run.records.resize(1);
        run.reversalCount = 0;
        QCOMPARE(w.append(journalTrialLine(run)), QString());
        QCOMPARE(w.append(journalEventLine(JournalEvent::Resumed, later)), QString());
        QCOMPARE(w.append(journalEventLine(JournalEvent::Resumed, later)), QString());
        run.records.append(scoreAnswer(1, 0.5, 0, 3, 2, 1e6 + 0.25));
        run.reversalCount = 1;
        QCOMPARE(w.append(journalTrialLine(run)), QString());
        QCOMPARE(w.append(journalEventLine(JournalEvent::Completed, later)), QString());
        QCOMPARE(w.append(journalEventLine(JournalEvent::Saved, later, "/r/x.txt")), QString());
    }

    const ParsedJournal j = readJournal(path);
    QVERIFY2(j.ok(), qPrintable(j.problem));
    const QString diff = settingsDifference(j.settings, settings);
    QVERIFY2(diff.isEmpty(), qPrintable("setting not restored: " + diff));
    QCOMPARE(j.start.seed, someStart().seed);
    QCOMPARE(j.start.started, someStart().started);
    // QDateTime's == compares moments, so 20:07:19+01:00 equals 19:07:19 UTC. The offset therefore
    // needs its own check.
    QCOMPARE(j.start.started.offsetFromUtc(), 3600);
    QCOMPARE(j.start.programVersion, QString("0.6.2"));
    QCOMPARE(j.start.device, someStart().device);
    QVERIFY(sameRecords(j.records, run.records));
    // The depth comes from the last trial line; the header still says 0.618.
    QCOMPARE(j.track.md1, 0.39716411736214075);
    QCOMPARE(j.track.stepDirection, 3);
    QCOMPARE(j.track.reversalCount, 1);
    QCOMPARE(j.track.reversalValues, QVector<double>{0.5});
    QCOMPARE(j.resumes, 2);
    QVERIFY(j.completed);
    QVERIFY(j.saved);
    QCOMPARE(j.savedFile, QString("/r/x.txt"));
    QCOMPARE(j.droppedLines, 0);
    // With nothing dropped, the usable length is the whole file. A resuming writer would continue
    // exactly at its end.
    QCOMPARE(j.validLength, QFileInfo(path).size());

    Data applied;
    applyJournal(j, applied);
    // Compared with run and not with settings, because applying the journal also moves the deviant
    // to where the last trial left it.
    QCOMPARE(settingsDifference(applied, run), QString());
    QCOMPARE(applied.nTrials, 2);
    // Applying the journal gives room for all nine reversals: the one collected comes first and
    // the rest are zero.
    QCOMPARE(applied.reversalValues.size(), settings.nReversals);
    QCOMPARE(applied.reversalValues[0], 0.5);
    QCOMPARE(applied.reversalValues[1], 0.0);
    QCOMPARE(journalSummary(j),
             QString::fromUtf8("Jürgen \"K\"\t/1, started 2026-12-18 20:07:19: 2 trials answered, "
                               "1 of 9 reversals."));
}

// A header without the level's unit reads as dB FS; a dB SPL journal without
// its calibration is refused.
void TestJournal::journalWithoutLevelUnit()
{
    for (bool spl : {false, true}) {
        // unusualSettings has levelUnit 1, so the 0 expected below can't be a value left over from
        // what was written.
        QJsonObject header =
            QJsonDocument::fromJson(journalHeaderLine(unusualSettings(), someStart())).object();
        QJsonObject settings = header["settings"].toObject();
        // The calibration is null in both passes; only the one in dB SPL depends on it.
        settings["calibration"] = QJsonValue(QJsonValue::Null);
        if (!spl) {
            settings.remove("levelUnit");
            settings.remove("levelDbSpl");
        }
        // toObject gave a copy, so the changed settings must be put back to take effect.
        header["settings"] = settings;
        const ParsedJournal j =
            parseJournal(QJsonDocument(header).toJson(QJsonDocument::Compact) + "\n");
        QCOMPARE(j.ok(), !spl);
        if (!spl) {
            QCOMPARE(j.settings.levelUnit, 0);
            QVERIFY(!j.settings.calibration.valid());
        } else {
            QVERIFY2(j.problem.contains("levelUnit"), qPrintable(j.problem));
        }
    }
}

void TestJournal::cutOrBadLastLine_data()
{
    QTest::addColumn<QByteArray>("tail");
    // How many trials should be read from the tail, on top of the five good ones.
    QTest::addColumn<int>("extraTrials");
    Data d;
    const QByteArray full = fiveTrials(&d);
    QByteArray sixth;
    answerOneTrial(d, sixth);
    QTest::newRow("cut after one byte") << sixth.left(1) << 0;
    QTest::newRow("cut in the middle") << sixth.left(sixth.size() / 2) << 0;
    // The JSON is complete here but the line break is missing, and the trial must not count: the
    // line break is what marks a line as fully written.
    QTest::newRow("cut just before the line end") << sixth.left(sixth.size() - 1) << 0;
    QTest::newRow("whole line") << sixth << 1;
    QTest::newRow("zeros of an unwritten block") << QByteArray(512, '\0') << 0;
    // Reading stops at the first bad line, so the good trial behind it is not taken either.
    QTest::newRow("not JSON, then a good line") << QByteArray("{\"type\":tri\n") + sixth << 0;
    // Searching from size - 2 skips the final line break and finds the one before the last line.
    // For "a\nb\n" the search starts at index 2, finds index 1 and leaves "b\n", so here the fifth
    // trial comes twice.
    QTest::newRow("a trial repeated") << full.mid(full.lastIndexOf('\n', full.size() - 2) + 1) << 0;
    // replace changes sixth itself, so this row must stay below the others that use it.
    QTest::newRow("a trial skipped") << sixth.replace("\"n\":6", "\"n\":7") << 0;
    QTest::newRow("unknown line type") << QByteArray("{\"type\":\"oops\"}\n") << 0;
}

void TestJournal::cutOrBadLastLine()
{
    QFETCH(QByteArray, tail);
    QFETCH(int, extraTrials);
    Data after;
    const QByteArray good = fiveTrials(&after);
    const ParsedJournal j = parseJournal(good + tail);
    QVERIFY2(j.ok(), qPrintable(j.problem));
    QCOMPARE(j.records.size(), 5 + extraTrials);
    // The usable length ends after the tail if it was read, otherwise right after the fifth trial.
    QCOMPARE(j.validLength, qint64(extraTrials ? good.size() + tail.size() : good.size()));
    QCOMPARE(j.droppedLines > 0, extraTrials == 0);
    // A rejected tail must leave no trace: records, deviant and reversal count are those after
    // trial five.
    if (extraTrials == 0) {
        QVERIFY(sameRecords(j.records, after.records));
        QCOMPARE(j.track.md1, after.md[1]);
        QCOMPARE(j.track.reversalCount, after.reversalCount);
    }
}

void TestJournal::resumedWriterDropsTheCutLine()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("r.jsonl");
    Data d;
    const QByteArray good = fiveTrials(&d);
    {
        // The block closes the file, and so flushes it, before readJournal opens it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(good + "{\"type\":\"trial\",\"n\":6,\"param");
    }
    const ParsedJournal cut = readJournal(path);
    QCOMPARE(cut.records.size(), 5);

    JournalWriter w;
    // Opening with the usable length cuts the file back to the end of trial five. Otherwise the
    // next line would be glued to the fragment, and both would be lost as one bad line.
    QCOMPARE(w.open(path, cut.validLength), QString());
    QCOMPARE(w.append(journalEventLine(JournalEvent::Resumed, QDateTime::currentDateTime())),
             QString());
    QByteArray sixth;
    answerOneTrial(d, sixth);
    // answerOneTrial ends its line with a line break, while append takes a line without one, so
    // the last byte is removed.
    QCOMPARE(w.append(sixth.chopped(1)), QString());
    w.close();

    const ParsedJournal resumed = readJournal(path);
    QVERIFY2(resumed.ok(), qPrintable(resumed.problem));
    // Nothing dropped and six trials read show that the fragment is gone from the file itself.
    QCOMPARE(resumed.droppedLines, 0);
    QCOMPARE(resumed.resumes, 1);
    QVERIFY(sameRecords(resumed.records, d.records));
}

void TestJournal::unreadableHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The default settings supply the exact texts that the rows below replace. If a default or a
    // key changes, the replacement finds nothing, the header stays usable and the row fails.
    const QByteArray header = journalHeaderLine(Data(), someStart());
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("header cut") << header.left(40);
    QTest::newRow("a trial first") << QByteArray("{\"type\":\"trial\",\"n\":1}\n");
    // One changed letter in the key keeps the JSON well formed, so the refusal comes from the
    // missing setting and not from a syntax error. Each row copies the header first because
    // replace works in place.
    QTest::newRow("a setting missing")
        << QByteArray(header).replace("\"samplingRateHz\":", "\"samplingRateHx\":") + '\n';
    QTest::newRow("no deviant start")
        << QByteArray(header).replace("\"deviantStart\":", "\"deviantStarts\":") + '\n';
    QTest::newRow("main parameter unknown")
        << QByteArray(header).replace("\"mainParameter\":\"carrier frequency\"",
                                      "\"mainParameter\":\"pitch\"") +
               '\n';
    QTest::newRow("feedback unknown")
        << QByteArray(header).replace("\"feedback\":\"none\"", "\"feedback\":\"loud\"") + '\n';
    QTest::newRow("layout unknown")
        << QByteArray(header).replace("\"count\":4", "\"count\":5") + '\n';
    QTest::newRow("full screen not a truth value")
        << QByteArray(header).replace("\"fullScreen\":false", "\"fullScreen\":1") + '\n';
    QTest::newRow("track target out of range")
        << QByteArray(header).replace("\"targetPercent\":66.7", "\"targetPercent\":40") + '\n';
    // A newer format is refused as a whole, not read as far as it is understood.
    QTest::newRow("later format") << QByteArray(header).replace("\"format\":2", "\"format\":3") +
                                         '\n';
}

void TestJournal::unreadableHeader()
{
    QFETCH(QByteArray, bytes);
    const ParsedJournal j = parseJournal(bytes);
    QVERIFY2(!j.ok(), "a journal without a usable header was accepted");
    QVERIFY(j.records.isEmpty());
    // Nothing is applied from it.
    Data d;
    // A rate set beforehand shows whether applyJournal touched the Data at all.
    d.fs = 12345;
    applyJournal(j, d);
    QCOMPARE(d.fs, 12345.0);
}

// A journal of a version without the listener's choices was played with
// their defaults.
void TestJournal::headerWithoutListenerChoices()
{
    QJsonObject header =
        QJsonDocument::fromJson(journalHeaderLine(unusualSettings(), someStart())).object();
    QJsonObject settings = header["settings"].toObject();
    for (const char *key : {"feedback", "listenerScreen", "fullScreen", "track", "method"})
        QVERIFY(settings.take(QLatin1String(key)) != QJsonValue::Undefined);
    header["settings"] = settings;
    const ParsedJournal j =
        parseJournal(QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n');
    QVERIFY2(j.ok(), qPrintable(j.problem));
    // The header was made with feedback 1, a named screen and full screen on, so these defaults
    // can't come from it.
    QCOMPARE(j.settings.feedback, 0);
    QCOMPARE(j.settings.listenerScreen, QString());
    QCOMPARE(j.settings.fullScreen, false);
    QCOMPARE(j.settings.track, TrackRule());
    QCOMPARE(j.settings.levelDbFs, -12.5); // the rest is read as written
}

void TestJournal::staircaseReplay_data()
{
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<int>("stopAfter");
    QTest::newRow("depth, before the first trial") << 1 << 0;
    QTest::newRow("depth, after the first trial") << 1 << 1;
    QTest::newRow("depth, mid-run") << 1 << 17;
    QTest::newRow("frequency, after the first trial") << 0 << 1;
    QTest::newRow("frequency, mid-run") << 0 << 23;
    QTest::newRow("frequency, one trial before the end") << 0 << -1;
}

// A run interrupted after stopAfter trials (negative: counted from the end),
// read back, applied to a new Data and finished, ends exactly like the same
// answers without the interruption.
void TestJournal::staircaseReplay()
{
    QFETCH(int, mainParameter);
    QFETCH(int, stopAfter);

    Data whole = freshRun(mainParameter);
    QByteArray ignored;
    // The limit of 1000 trials turns a track that never collects its reversals into a failure
    // instead of an endless loop.
    while (!answerOneTrial(whole, ignored))
        QVERIFY2(whole.nTrials < 1000, "the simulated run does not end");
    QVERIFY(whole.reversalCount == whole.nReversals);
    // With -1 and a run of 60 trials, for example, the interruption comes after trial 59.
    const int stop = stopAfter >= 0 ? stopAfter : whole.nTrials + stopAfter;

    Data first = freshRun(mainParameter);
    QByteArray journal = journalHeaderLine(first, someStart()) + '\n';
    for (int i = 0; i < stop; ++i)
        QVERIFY(!answerOneTrial(first, journal));

    const ParsedJournal j = parseJournal(journal);
    QVERIFY2(j.ok(), qPrintable(j.problem));
    QVERIFY(!j.completed);
    QVERIFY(sameRecords(j.records, first.records));
    // With no trial answered, these values have to come from the starting deviant in the header.
    QCOMPARE(j.track.md1, first.md[1]);
    QCOMPARE(j.track.fd1, first.fd[1]);
    QCOMPARE(j.track.cf1, first.cf[1]);
    QCOMPARE(j.track.reversalCount, first.reversalCount);
    // The run's vector may be longer than the reversals collected so far, so just its filled part
    // is compared.
    QCOMPARE(j.track.reversalValues, first.reversalValues.mid(0, first.reversalCount));
    // Without a trial line the journal has no step direction to compare.
    if (stop > 0)
        QCOMPARE(j.track.stepDirection, first.stepDirection);

    // Starting from an empty Data means that whatever the rest of the run depends on must come out
    // of the journal.
    Data resumed;
    applyJournal(j, resumed);
    QCOMPARE(resumed.nTrials, stop);
    while (!answerOneTrial(resumed, journal))
        QVERIFY2(resumed.nTrials < 1000, "the resumed run does not end");

    QCOMPARE(resumed.nTrials, whole.nTrials);
    QVERIFY2(sameRecords(resumed.records, whole.records),
             "the resumed run's trials differ from the uninterrupted run's");
    QCOMPARE(resumed.reversalValues, whole.reversalValues);
    QCOMPARE(resumed.md[1], whole.md[1]);
    QCOMPARE(resumed.fd[1], whole.fd[1]);
    QCOMPARE(resumed.cf[1], whole.cf[1]);
    QCOMPARE(
        thresholdEstimate(resumed.reversalValues, resumed.nReversals, resumed.nReversalsToCalc),
        thresholdEstimate(whole.reversalValues, whole.nReversals, whole.nReversalsToCalc));

    // The journal that went on after the interruption holds the whole run.
    const ParsedJournal all = parseJournal(journal);
    // No Completed event was written here, so the reader must recognise the end from the trial
    // lines.
    QVERIFY(all.completed);
    QVERIFY(sameRecords(all.records, whole.records));
}

void TestJournal::isoTime_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    const QDate date(2026, 3, 9);
    const QTime time(7, 5, 3);
    QTest::newRow("one hour east")
        << QDateTime(date, time, Qt::OffsetFromUTC, 3600) << "2026-03-09T07:05:03+01:00";
    // -19800 seconds are -5.5 hours, which must be written as -05:30, with the minutes counted
    // away from zero.
    QTest::newRow("five and a half hours west")
        << QDateTime(date, time, Qt::OffsetFromUTC, -19800) << "2026-03-09T07:05:03-05:30";
    // UTC is written as +00:00 and not as Z, so the text has the same form in each zone.
    QTest::newRow("UTC") << QDateTime(date, time, Qt::UTC) << "2026-03-09T07:05:03+00:00";
    QTest::newRow("invalid") << QDateTime() << "";
}

void TestJournal::isoTime()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    QCOMPARE(isoTimeWithOffset(time), text);
    // An invalid time gives an empty text, and there is nothing to parse back.
    if (time.isValid())
        QCOMPARE(QDateTime::fromString(text, Qt::ISODate), time);
}

void TestJournal::safeFileStem_data()
{
    QTest::addColumn<QString>("subCode");
    QTest::addColumn<QString>("stem");
    QTest::newRow("plain") << "SUB001"
                           << "SUB001";
    QTest::newRow("dash and underscore kept") << "ab-c_D9"
                                              << "ab-c_D9";
    QTest::newRow("folder separators") << "a/b\\c"
                                       << "a_b_c";
    // Each of the six characters before etc becomes one underscore, so no part of the path
    // survives.
    QTest::newRow("parent folder") << "../../etc"
                                   << "______etc";
    // Replacing the dots one by one would give two underscores; a code of nothing but dots gets
    // the fallback name instead.
    QTest::newRow("only dots") << ".."
                               << "run";
    QTest::newRow("empty") << ""
                           << "run";
    // The umlaut becomes one underscore, so characters are replaced and not the two bytes of its
    // UTF-8 form.
    QTest::newRow("spaces and umlaut") << QString::fromUtf8("Jürgen K.") << "J_rgen_K_";
    QTest::newRow("control characters") << QString("a\tb\nc") << "a_b_c";
    QTest::newRow("reserved on other systems") << "con:*?<>|\""
                                               << "con_______";
    QTest::newRow("long codes are cut") << QString(100, 'x') << QString(64, 'x');
}

void TestJournal::safeFileStem()
{
    QFETCH(QString, subCode);
    QFETCH(QString, stem);
    // The leading :: is needed because the plain name would find this test slot instead of the
    // function under test.
    QCOMPARE(::safeFileStem(subCode), stem);
}

void TestJournal::fileNames()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDateTime started = someStart().started;
    // The time in the name is the clock time at the run's own offset, 20:07:19, not UTC.
    QCOMPARE(journalFileName("../SUB 1", started), QString("___SUB_1_20261218-200719.jsonl"));

    const QString first = newJournalPath(dir.path(), "SUB001", started);
    QCOMPARE(first, dir.filePath("SUB001_20261218-200719.jsonl"));
    JournalWriter w;
    // Opening creates the file. That takes the name, so the next run of the same second gets the
    // suffix -2.
    QCOMPARE(w.open(first), QString());
    const QString second = newJournalPath(dir.path(), "SUB001", started);
    QCOMPARE(second, dir.filePath("SUB001_20261218-200719-2.jsonl"));
    QFile(dir.filePath("results.txt")).open(QIODevice::WriteOnly);
    // The second path was only proposed and never created, and the text file is no journal, so one
    // entry remains.
    QCOMPARE(listJournals(dir.path()), QStringList{first});

    QCOMPARE(w.remove(), QString());
    QVERIFY(!QFileInfo::exists(first));
    // Removing a journal that is already gone counts as success.
    QCOMPARE(removeJournal(first), QString());
    QVERIFY(listJournals(dir.path()).isEmpty());
}

void TestJournal::unwritableFolder_data()
{
    QTest::addColumn<QString>("relativePath");
    // Neither row relies on permissions, which an administrator account could pass: a file can't
    // contain a folder, and a folder can't be opened as a file.
    QTest::newRow("folder below a file") << "plain/runs/a.jsonl";
    QTest::newRow("the path is a folder") << "folder";
}

void TestJournal::unwritableFolder()
{
    QFETCH(QString, relativePath);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The temporary QFile closes at once and leaves an empty file behind.
    QVERIFY(QFile(dir.filePath("plain")).open(QIODevice::WriteOnly));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const QString path = dir.filePath(relativePath);

    JournalWriter w;
    const QString problem = w.open(path);
    QVERIFY2(!problem.isEmpty(), qPrintable(path + " was opened"));
    QVERIFY2(problem.contains(dir.path()), qPrintable("the reason names no path: " + problem));
    QVERIFY(!w.isOpen());
    // Appending to a writer that isn't open must report a problem instead of losing the line
    // silently.
    QVERIFY(!w.append("{}").isEmpty());
    QCOMPARE(readAll(dir.filePath("plain")), QByteArray());
}

// Runs without a display. The moc file is included below because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
