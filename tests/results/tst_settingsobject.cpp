/*
 * Puts changed settings through writers and readers and compares what comes back with what went
 * in. A list of named changes is applied one at a time to a default Data, sent through one of four
 * carriers and read into a fresh Data. Values are compared mainly as JSON from settingsObject,
 * looked up by dotted key, so the same code serves flat and nested settings. The settings table
 * decides which keys need a change and which may be missing, while refused values are listed by
 * hand with their exact messages. A stored journal is parsed, applied to a run and its settings
 * written out once more.
 */
#include "blockfile.h"
#include "description.h"
#include "journal.h"
#include "panelcheck.h"
#include "settingsfile.h"
#include "settingsobject.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QtTest>

#include <functional>

// Every setting through every file that carries it: settings files, run
// descriptions, block files and journal headers write it and read it back;
// what a file lacks plays its default; what is out of range is refused with
// the panel's own words; a journal of 0.6.2 (the old keys) still resumes.
class TestSettingsObject : public QObject
{
    Q_OBJECT

private slots:
    void everyKeyHasACase();
    void roundTrip_data();
    void roundTrip();
    void absentKey_data();
    void absentKey();
    void outOfRange_data();
    void outOfRange();
    void legacyJournal();
};

namespace {
struct Case
{
    // Must equal the key of a row in settingsTable, dots included: it is compared with the table's
    // keys and also used as the path for valueAt.
    const char *key;
    std::function<void(Data &)> change; // away from the default, still valid
};

// Fixed values, so that the object sent and the object read can be compared. The two cases with
// level unit 1 need it as well as the calibration case itself.
ChainCalibration someCalibration()
{
    ChainCalibration c;
    c.device = "Lab headphones";
    c.ear = "left";
    c.dbSplFullScaleSine = 101.37;
    c.toneHz = 1000;
    c.date = "2026-12-17";
    return c;
}

// One change a setting, each as the panel would give it (a difference typed
// in Hz over the carrier, a duration typed in ms over 1000).
const QVector<Case> &cases()
{
    // Built at the first call and kept, so the references handed out stay valid and an index means
    // the same case in roundTrip_data and in roundTrip.
    static const QVector<Case> all{
        {"sessionType", [](Data &d) { d.sesType = 1; }},
        {"soundType",
         [](Data &d) {
             // Sound type 1 goes together with main parameter 1, here and in the noise case, to
             // keep the changed Data valid. The case still stands for soundType alone; the second
             // change is covered by the comparison of the whole object.
             d.soundType = 1;
             d.mainParameter = 1;
         }},
        {"mainParameter", [](Data &d) { d.mainParameter = 1; }},
        {"standard.carrierFrequencyHz", [](Data &d) { d.cf[0] = 1500; }},
        {"standard.modulationFrequencyHz", [](Data &d) { d.fm[0] = 8.5; }},
        {"standard.modulationDepthPercent", [](Data &d) { d.md[0] = 25.0 / 100; }},
        {"standard.frequencyDifferenceHz", [](Data &d) { d.fd[0] = 2.5 / 1000; }},
        {"standard.durationMs", [](Data &d) { d.dur[0] = 250.0 / 1000; }},
        {"deviant.carrierFrequencyHz", [](Data &d) { d.cf[1] = 900.25; }},
        {"deviant.modulationFrequencyHz", [](Data &d) { d.fm[1] = 12; }},
        {"deviant.modulationDepthPercent", [](Data &d) { d.md[1] = 30.5 / 100; }},
        {"deviant.frequencyDifferenceHz", [](Data &d) { d.fd[1] = 33.3 / 1000; }},
        {"deviant.durationMs", [](Data &d) { d.dur[1] = 300.0 / 1000; }},
        {"reversals", [](Data &d) { d.nReversals = 20; }},
        {"reversalsToCalculate", [](Data &d) { d.nReversalsToCalc = 6; }},
        {"silentIntervalMs", [](Data &d) { d.silentInterval = 333.0 / 1000; }},
        {"samplingRateHz", [](Data &d) { d.fs = 44100; }},
        {"subjectCode", [](Data &d) { d.subCode = QString::fromUtf8("P07-Jürgen"); }},
        {"sessionNumber", [](Data &d) { d.sesNum = 3; }},
        {"resetMdFd", [](Data &d) { d.resetMdFd = false; }},
        {"noise",
         [](Data &d) {
             d.soundType = 1;
             d.mainParameter = 1;
             d.noiseMode = 0;
         }},
        {"rampsMs", [](Data &d) { d.rampDur = 5.0 / 1000; }},
        {"levelDbFs", [](Data &d) { d.levelDbFs = -6.5; }},
        {"output", [](Data &d) { d.outputDevice = "USB Audio"; }},
        {"ear", [](Data &d) { d.ear = 1; }},
        {"levelUnit",
         [](Data &d) {
             d.levelUnit = 1;
             d.calibration = someCalibration();
         }},
        {"levelDbSpl",
         [](Data &d) {
             // The level is changed together with its unit and a calibration. absentKey cannot use
             // this case, because taking the level away would leave a unit without its value.
             d.levelUnit = 1;
             d.levelDbSpl = 65.5;
             d.calibration = someCalibration();
         }},
        {"feedback", [](Data &d) { d.feedback = 1; }},
        {"listenerScreen", [](Data &d) { d.listenerScreen = "HDMI-1"; }},
        {"fullScreen", [](Data &d) { d.fullScreen = true; }},
        {"showResult", [](Data &d) { d.showResult = false; }},
        {"instructions", [](Data &d) { d.instructions = "Which tone was lower? Answer 2 or 3."; }},
        {"intervals",
         [](Data &d) {
             // One of the four layouts that are accepted; the message for a layout not offered in
             // outOfRange_data lists them.
             d.intervals = {3, {1, 2, 3}};
         }},
        {"method", [](Data &d) { d.track.method = TrackMethod::Psi; }},
        {"track.targetPercent", [](Data &d) { d.track.targetPercent = 79.4; }},
        {"track.stepDownDb", [](Data &d) { d.track.stepDownDb = 1.5; }},
        {"track.stepDownFineDb", [](Data &d) { d.track.stepDownFineDb = 0.5; }},
        {"track.trialLimit", [](Data &d) { d.track.trialLimit = 80; }},
        {"track.correctInRow", [](Data &d) { d.track.correctInRow = 3; }},
        {"track.values",
         [](Data &d) {
             d.track.constantValues = {1.5, 3, 6};
         }},
        {"track.presentations", [](Data &d) { d.track.presentations = 12; }},
        {"checkPlayback", [](Data &d) { d.checkPlayback = false; }},
        {"checkThrough", [](Data &d) { d.checkThrough = 1; }},
        {"checkInput", [](Data &d) { d.checkInput = "Line in"; }},
        {"repeatTrialsNotPlayedAsBuilt", [](Data &d) { d.repeatNotPlayedAsBuilt = true; }},
        {"resultsFolder", [](Data &d) { d.filePath = QString::fromUtf8("/home/lab/Résultats"); }},
        {"fileName", [](Data &d) { d.fileName = "P07_test003.txt"; }},
        {"saveDataToFile", [](Data &d) { d.saveDataToFile = true; }},
        {"calibration", [](Data &d) { d.calibration = someCalibration(); }},
    };
    return all;
}

// nSamples is derived from the sampling rate and the durations, so it is worked out again after
// the change. Without this the cases for samplingRateHz and the durations would keep the default's
// counts, and the comparison of nSamples in roundTrip would fail.
Data changed(const Case &c)
{
    Data d;
    c.change(d);
    d.nSamples = {sampleCount(d.fs, d.dur[0]), sampleCount(d.fs, d.dur[1])};
    return d;
}

// Tells whether a setting is carried by journals but not by the other files. A key that is not in
// the table counts as carried by the files.
bool inJournalOnly(const QString &key)
{
    for (const SettingInfo &row : settingsTable())
        if (row.key == key)
            return row.scope == SettingsScope::Journal;
    return false;
}

// Text that is not valid JSON, or whose top level is not an object, gives an empty object. The
// fault then shows in the reader's message instead of here.
QJsonObject parsedObject(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Fixed seed, time and offset from UTC, so the header does not depend on the clock or the time
// zone of the machine.
JournalStart someStart()
{
    JournalStart s;
    s.seed = 17;
    s.started = QDateTime(QDate(2026, 12, 31), QTime(10, 0, 0), Qt::OffsetFromUTC, 3600);
    s.programVersion = "0.7.0";
    return s;
}

// The value is wrapped in an object because a JSON document takes an object or an array at its
// top. 1500 becomes {"v":1500}, and an undefined value becomes {}, which tells a missing key from
// an empty text in a failure message.
QString compactText(const QJsonValue &v)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"v", v}}).toJson(QJsonDocument::Compact));
}
} // namespace

// A setting added to the table without a case here would go untested.
void TestSettingsObject::everyKeyHasACase()
{
    QSet<QString> tested;
    for (const Case &c : cases())
        tested << c.key;
    // Rows with written set are let off. The opposite slip, a case whose key is in no row, is left
    // to roundTrip: its value would be undefined before and after the change, so the check that
    // the case changes something fails.
    for (const SettingInfo &row : settingsTable())
        if (!row.written)
            QVERIFY2(tested.contains(row.key), qPrintable(row.key + " has no round-trip case"));
}

// Four rows for each case, one a carrier, named like "reversals, journal" so that one can be run
// by itself. The index travels in place of the case, since a column's type must be known to Qt's
// meta-type system.
void TestSettingsObject::roundTrip_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("carrier");
    for (int i = 0; i < cases().size(); ++i) {
        const QString key = cases()[i].key;
        for (const char *carrier : {"settings file", "description", "block file", "journal"})
            QTest::newRow(qPrintable(key + ", " + carrier)) << i << QString(carrier);
    }
}

void TestSettingsObject::roundTrip()
{
    QFETCH(int, index);
    QFETCH(QString, carrier);
    const Case &c = cases()[index];
    const Data sent = changed(c);
    // A setting of the journal's scope cannot come back through the other three carriers; what is
    // expected of it there is worked out below.
    const bool journalOnly = inJournalOnly(c.key);
    const SettingsScope scope =
        carrier == "journal" ? SettingsScope::Journal : SettingsScope::Files;
    // The change shows in what is written, or the case tests nothing.
    QVERIFY2(valueAt(settingsObject(sent, SettingsScope::Journal), c.key) !=
                 valueAt(settingsObject(Data(), SettingsScope::Journal), c.key),
             "the case does not change its setting");

    // Starts from the defaults, so a setting that the carrier loses shows up as its default and
    // differs from the one sent.
    Data received;
    if (carrier == "settings file") {
        const QJsonObject root = parsedObject(settingsFileText(sent, "0.7.0"));
        // The reader answers with a text: empty means that the settings were taken, anything else
        // is the reason they were refused.
        QCOMPARE(readSettings(root["settings"].toObject(), received), QString());
    } else if (carrier == "description") {
        DescriptionRun run;
        // The description needs times to be written, but just its settings are read here, so start
        // and end may be the same moment.
        run.started = run.finished = someStart().started;
        const QJsonObject root = parsedObject(descriptionText(sent, run));
        QCOMPARE(readSettings(root["settings"].toObject(), received), QString());
    } else if (carrier == "block file") {
        Block block;
        addCondition(block, sent);
        Block read;
        QCOMPARE(readBlock(parsedObject(blockFileText(block, "0.7.0")), read), QString());
        // Has to come before the element is taken: a failed comparison leaves the test, so
        // conditions[0] is not reached on an empty list.
        QCOMPARE(read.conditions.size(), 1);
        received = read.conditions[0].settings;
    } else {
        // The header and a line end make a complete journal without any trials.
        const ParsedJournal j = parseJournal(journalHeaderLine(sent, someStart()) + '\n');
        QVERIFY2(j.ok(), qPrintable(j.problem));
        applyJournal(j, received);
    }

    // Both sides are written in the journal's scope whatever the carrier, so that a journal-only
    // key can be looked up too. For such a key sent through a block file, the value wanted is the
    // one of a default Data; in the other cases it is the one sent.
    const QJsonValue got = valueAt(settingsObject(received, SettingsScope::Journal), c.key);
    const QJsonValue want =
        valueAt(settingsObject(journalOnly && scope == SettingsScope::Files ? Data() : sent,
                               SettingsScope::Journal),
                c.key);
    QVERIFY2(
        got == want,
        qPrintable(QString("%1: got %2, sent %3").arg(c.key, compactText(got), compactText(want))));
    // Nothing else moved, and the values are Data's very doubles.
    if (!journalOnly)
        QCOMPARE(settingsObject(received, scope), settingsObject(sent, scope));
    // The JSON holds converted numbers, 250 ms for 0.25 s and 2.5 Hz for 0.0025 of a 1000 Hz
    // carrier. A small error in converting back could vanish when written again, so the members
    // themselves are compared.
    QCOMPARE(received.dur, sent.dur);
    QCOMPARE(received.fd, sent.fd);
    QCOMPARE(received.silentInterval, sent.silentInterval);
    // Must agree with the counts that changed() worked out, so the reader has to derive them from
    // the rate and durations it has just read.
    QCOMPARE(received.nSamples, sent.nSamples);
}

void TestSettingsObject::absentKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("optional");
    // Rows of the journal's scope are left out, as the test takes a key out of the settings that
    // files carry. The optional column decides which of the two outcomes is expected.
    for (const SettingInfo &row : settingsTable())
        if (!row.written && row.scope == SettingsScope::Files)
            QTest::newRow(qPrintable(row.key)) << row.key << row.optional;
}

// A key of a later version plays its default; an original one is missing.
void TestSettingsObject::absentKey()
{
    QFETCH(QString, key);
    QFETCH(bool, optional);
    // Away from the default, so that the default read is seen; but a level
    // in dB SPL cannot be without its value.
    Data sent;
    // At most the case of this key is applied. For levelDbSpl the Data stays at its defaults, from
    // which the level can be taken out without a refusal.
    for (const Case &c : cases())
        if (key == c.key && key != "levelDbSpl")
            sent = changed(c);
    QJsonObject settings = settingsObject(sent);
    // Setting an undefined value removes a key from a JSON object; the next check makes sure that
    // it worked for nested keys too.
    setValueAt(settings, key, QJsonValue(QJsonValue::Undefined));
    QVERIFY(valueAt(settings, key).isUndefined());

    Data received;
    const QString problem = readSettings(settings, received);
    // The message must name the full path and say that it is missing; the words between are left
    // free. Nothing was read, so there are no values to compare afterwards.
    if (!optional) {
        QVERIFY2(problem.startsWith(QString("the key \"settings.%1\"").arg(key)),
                 qPrintable(problem));
        QVERIFY2(problem.endsWith("is missing"), qPrintable(problem));
        return;
    }
    QCOMPARE(problem, QString());
    QCOMPARE(valueAt(settingsObject(received), key), valueAt(settingsObject(Data()), key));
}

// The messages are compared in full, so a change of wording or of a limit in the program has to be
// repeated here.
void TestSettingsObject::outOfRange_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("message");
    // Twice the upper limit. One sample of 0.025 ms means 40000 samples a second.
    QTest::newRow("duration beyond 10 s")
        << "standard.durationMs" << QJsonValue(20000)
        << "Duration (ms) of the standard must be from 0.025 ms (one sample) to 10000 ms.";
    QTest::newRow("silent interval negative") << "silentIntervalMs" << QJsonValue(-1)
                                              << "Silent interval (ms) must be from 0 to 60000 ms.";
    // The digits would convert to a valid number, but a text is refused where a number is due.
    QTest::newRow("a number as text")
        << "reversals" << QJsonValue("14")
        << "\"settings.reversals\" (Number of reversals) must be a whole number";
    QTest::newRow("correct in a row")
        << "track.correctInRow" << QJsonValue(5)
        << "\"settings.track\": Correct in a row to step down must be a whole number from 1 to 4.";
    QTest::newRow("a method unknown")
        << "method" << QJsonValue("staircase")
        << "\"settings.method\" (Method) must be one of \"weighted up-down\", \"transformed "
           "up-down\", \"constant stimuli\", \"psi\"";
    // The count of 4 is offered, but just with positions 2 and 3: count and positions are accepted
    // or refused as a pair.
    QTest::newRow("a layout not offered")
        << "intervals" << QJsonValue(QJsonObject{{"count", 4}, {"positions", QJsonArray{1, 4}}})
        << "\"settings.intervals\" (Intervals) must be one of {\"count\":4,\"positions\":[2,3]}, "
           "{\"count\":3,\"positions\":[2,3]}, {\"count\":3,\"positions\":[1,2,3]}, "
           "{\"count\":2,\"positions\":[1,2]}";
    // Chance with three positions is 100 / 3, about 33.3 %. 33.4 lies above that but below the
    // lower end of 34.4, so it is refused.
    QTest::newRow("target at chance with three alternatives")
        << "track.targetPercent" << QJsonValue(33.4)
        << "\"settings.track\": The target must lie between 34.4 and 95 % correct.";
}

void TestSettingsObject::outOfRange()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, message);
    QJsonObject settings = settingsObject(Data());
    // The lower limit in the message holds for three possible positions, so the layout must be in
    // the settings before they are read.
    if (key == "track.targetPercent")
        setValueAt(settings, "intervals", intervalLayoutObject({3, {1, 2, 3}}));
    setValueAt(settings, key, value);
    Data received;
    // A refused object must leave the receiver as it was. This mark would be overwritten if values
    // were assigned before the last check had passed.
    received.subCode = "untouched";
    QCOMPARE(readSettings(settings, received), message);
    QCOMPARE(received.subCode, QString("untouched"));
}

// A journal of 0.6.2 (its header by Data's member names, in s and fractions),
// cut by the program's death after seven trials: read and put into a run, it
// goes on from where it stopped.
void TestSettingsObject::legacyJournal()
{
    QFile f(QFINDTESTDATA("fixtures/journal-0.6.2.jsonl"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const ParsedJournal j = parseJournal(f.readAll());
    QVERIFY2(j.ok(), qPrintable(j.problem));
    // The later checks of the track depend on all seven trials having been parsed.
    QCOMPARE(j.records.size(), 7);
    QCOMPARE(j.start.seed, 123456789u);

    Data run;
    // Fills in the settings and also brings the track to the point after the last record, as the
    // checks at the end show.
    applyJournal(j, run);
    QCOMPARE(run.subCode, QString::fromUtf8("Jürgen"));
    QCOMPARE(run.sesNum, 42);
    QCOMPARE(run.soundType, 1);
    QCOMPARE(run.mainParameter, 1);
    QCOMPARE(run.noiseMode, 0);
    QCOMPARE(run.fs, 44100.0);
    // Standard and deviant differ here and in fm, so swapping the two would be noticed.
    QCOMPARE(run.dur, (QVector<double>{0.45, 0.55}));
    QCOMPARE(run.nSamples, (QVector<int>{sampleCount(44100, 0.45), sampleCount(44100, 0.55)}));
    QCOMPARE(run.fm, (QVector<double>{8.5, 9.25}));
    QCOMPARE(run.nReversals, 9);
    QCOMPARE(run.nReversalsToCalc, 5);
    QCOMPARE(run.silentInterval, 0.333);
    QCOMPARE(run.rampDur, 0.01);
    QCOMPARE(run.levelDbFs, -12.5);
    QCOMPARE(run.outputDevice, QString("Lab headphones"));
    QCOMPARE(run.ear, 2);
    QCOMPARE(run.filePath, QString("/home/lab/results"));
    QCOMPARE(run.saveDataToFile, true);
    QCOMPARE(run.feedback, 1);
    QCOMPARE(run.showResult, false);
    QCOMPARE(run.track, (TrackRule{75, 1.5, 0.75, 120}));
    // Settings of later versions play their defaults, as the run did.
    QCOMPARE(run.intervals, IntervalLayout());
    QCOMPARE(run.checkPlayback, Data().checkPlayback);
    // The track where the seventh trial left it.
    QCOMPARE(run.nTrials, 7);
    QCOMPARE(run.reversalCount, 3);
    // 0.89125... is 10 to the power of -1/20, that is 1 dB below the 1.0 that the last record was
    // played with. The step direction of -1 agrees with this move down.
    QCOMPARE(run.md[1], 0.8912509381337456);
    QCOMPARE(run.stepDirection, -1);
    QCOMPARE(run.records.last().parameterValue, 1.0);

    // Resumed, it is written on in today's form and reads back the same.
    const ParsedJournal again = parseJournal(journalHeaderLine(j.settings, j.start) + '\n');
    QVERIFY2(again.ok(), qPrintable(again.problem));
    // The header alone was written again, so the settings are compared and the seven records are
    // not.
    QCOMPARE(settingsObject(again.settings, SettingsScope::Journal),
             settingsObject(j.settings, SettingsScope::Journal));
}

// Runs without a GUI application, since no widget is made. The moc output is included at the end
// because the class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSettingsObject)
#include "tst_settingsobject.moc"
