/*
 * Builds a finished run in memory, has it turned into JSON text and reads that text back to check
 * the keys, units and nulls in it. finishedRun() supplies the run's data and someRun() the facts
 * about the session around it; a test changes its own copy of either before passing both to
 * descriptionText(). The expected numbers are worked out from these two helpers, so a change in
 * one of them carries through to several tests. The path test compares strings alone, while the
 * last two tests write real files in a temporary folder.
 */
#include "description.h"
#include "resultsfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// The description beside the results file: its keys and values in the units
// the panel shows, its name, and that writing it leaves the results file alone.
class TestDescription : public QObject
{
    Q_OBJECT
private slots:
    void values_data();
    void values();
    void keys();
    void levelAndCalibration();
    void listenerChoices();
    void noNumberToShow_data();
    void noNumberToShow();
    void path_data();
    void path();
    void besideTheResultsFile();
    void unwritable();
};

namespace {
// The deviant is fixed at 2, so a right response is 2 and a wrong one 3, which keeps the response
// and the correctness flag in agreement.
Record record(double value, bool correct, double reactionTime)
{
    Record r;
    r.parameterValue = value;
    r.stimPosition = 2;
    r.response = correct ? 2 : 3;
    r.correctness = correct;
    r.reactionTime = reactionTime;
    return r;
}

// A finished run of mainParameter: four trials from the start value, two
// reversals, and its threshold as finishIt leaves it.
Data finishedRun(int mainParameter)
{
    // Fields not set here keep Data's defaults, and values() expects some of those as well, such
    // as the subject code and the silent interval.
    Data d;
    d.mainParameter = mainParameter;
    d.soundType = mainParameter == 0 ? 0 : 1;
    d.sesType = 1;
    d.noiseMode = 1;
    d.rampDur = 0.005;
    d.levelDbFs = -10;
    d.outputDevice = "Null Output";
    d.ear = 1;
    d.nReversals = 2;
    d.nReversalsToCalc = 2;
    // Both starts come to 50 in the units shown: 0.05 of the 1000 Hz carrier is 50 Hz, and 0.5 is
    // 50 %. The two rows of values() can therefore expect the same threshold and reversal values.
    const double start = mainParameter == 0 ? 0.05 : 0.5;
    // The factors are steps of 2 dB and 4 dB below the start. For a depth run the trials are at
    // 0.5, 0.3972, 0.3155 and 0.5: two right answers lower the value, the wrong third one returns
    // it to the start.
    d.records = {record(start, true, 800), record(start * 0.7943282347242815, true, 900),
                 record(start * 0.6309573444801932, false, 1000), record(start, true, 1301)};
    d.reversalCount = 2;
    // The values of the third and fourth trials, where the answers turn from right to wrong and
    // back.
    d.reversalValues = {start * 0.6309573444801932, start};
    d.threshold = (d.reversalValues[0] + d.reversalValues[1]) / 2;
    // Set by hand to the mean of the four reaction times above, so the two have to be changed
    // together.
    d.reactionTime = 1000.25;
    // The track has moved the deviant on since the start; the value that is
    // not adapted stays as the reset set it.
    if (mainParameter == 0) {
        d.md[1] = 0.0;
        d.fd[1] = start * 0.7943282347242815;
        // For the start of 0.05 this gives a carrier of about 960.28 Hz, which is not the 950 Hz
        // that values() expects, so a description made from the moved deviant fails there.
        d.cf[1] = (1 - d.fd[1]) * d.cf[0];
    } else {
        d.fd[1] = 0.0;
        d.md[1] = start * 0.7943282347242815;
    }
    return d;
}

DescriptionRun someRun()
{
    DescriptionRun r;
    r.programVersion = "0.6.2";
    // A fixed offset of one hour makes the text end in +01:00 whatever time zone the test machine
    // is in.
    r.started = QDateTime(QDate(2026, 12, 18), QTime(20, 7, 19), Qt::OffsetFromUTC, 3600);
    // 754 seconds are 12 minutes 34 seconds, so the run ends at 20:19:53.
    r.finished = r.started.addSecs(754);
    r.completed = true;
    r.device = "Null Output";
    r.sampleRate = 40000;
    // Above the largest signed 32-bit number, 2147483647, so a seed squeezed through an int on its
    // way to the file would come out wrong.
    r.seed = 3735928559u;
    r.resumed = 1;
    r.resultsFile = "SUB001_test001_noise_modulation depth.txt";
    return r;
}

// Text that is no JSON object yields an empty object, so the caller's comparisons fail, and the
// warning tells why.
QJsonObject parsed(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (!doc.isObject())
        qWarning() << "not a JSON object:" << error.errorString();
    return doc.object();
}

QStringList sortedKeys(const QJsonObject &o)
{
    QStringList k = o.keys();
    // Sorting makes the comparison independent of the order in which keys are stored. The sort is
    // case-sensitive, so the expected lists have to be in that order too.
    k.sort();
    return k;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // The marker is not JSON and differs from real contents, so a file that cannot be opened is
    // not mistaken for an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}
} // namespace

void TestDescription::values_data()
{
    QTest::addColumn<int>("mainParameter");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("shownThreshold"); // as the listener window prints it
    QTest::addColumn<QVariantList>("reversalValues");
    QTest::addColumn<double>("deviantDepth");
    QTest::addColumn<double>("deviantDifference");
    QTest::addColumn<double>("deviantCarrier");
    // In a depth run the deviant has no frequency difference, so its carrier stays at the
    // standard's 1000 Hz.
    QTest::newRow("modulation depth")
        << 1 << "%"
        << "40.7739" << QVariantList{31.547867, 50.0} << 50.0 << 0.0 << 1000.0;
    // Here the depth stays 0 and the start difference of 50 Hz lowers the carrier to 950 Hz.
    QTest::newRow("carrier frequency")
        << 0 << "Hz"
        << "40.7739" << QVariantList{31.547867, 50.0} << 0.0 << 50.0 << 950.0;
}

void TestDescription::values()
{
    QFETCH(int, mainParameter);
    QFETCH(QString, unit);
    QFETCH(QString, shownThreshold);
    QFETCH(QVariantList, reversalValues);
    QFETCH(double, deviantDepth);
    QFETCH(double, deviantDifference);
    QFETCH(double, deviantCarrier);

    const Data data = finishedRun(mainParameter);
    const QJsonObject d = parsed(descriptionText(data, someRun()));

    QCOMPARE(d["program"].toObject()["name"].toString(), QString("fdmd"));
    QCOMPARE(d["program"].toObject()["version"].toString(), QString("0.6.2"));
    // Compared with the Qt that is running the test, so the check holds when the library changes.
    QCOMPARE(d["qtVersion"].toString(), QString(qVersion()));
    QCOMPARE(d["started"].toString(), QString("2026-12-18T20:07:19+01:00"));
    QCOMPARE(d["finished"].toString(), QString("2026-12-18T20:19:53+01:00"));
    QCOMPARE(d["completed"].toBool(), true);
    // Read as a double because toInt() gives its default for numbers beyond int; a double holds
    // 32-bit integers exactly.
    QCOMPARE(d["randomSeed"].toDouble(), 3735928559.0);
    QCOMPARE(d["resultsFile"].toString(), someRun().resultsFile);
    QCOMPARE(d["resumed"].toInt(), 1);
    const QJsonObject audio = d["audio"].toObject();
    QCOMPARE(audio["device"].toString(), QString("Null Output"));
    QCOMPARE(audio["sampleRate"].toInt(), 40000);
    QCOMPARE(audio["sampleFormat"].toString(), QString("float32le"));
    QCOMPARE(audio["ear"].toString(), QString("left"));
    // The stream keeps two channels even when the sound is meant for one ear.
    QCOMPARE(audio["channels"].toInt(), 2);

    QCOMPARE(d["trials"].toInt(), 4);
    QCOMPARE(d["thresholdUnit"].toString(), unit);
    // The mean of 31.5479 and 50 is 40.77393, which six significant digits show as 40.7739.
    QCOMPARE(QString::number(d["threshold"].toDouble(), 'g', 6), shownThreshold);
    // The unrounded first value is 31.5478672..., so this matches only if the description rounds
    // what it writes.
    QCOMPARE(d["reversalValues"].toArray().toVariantList(), reversalValues);
    // (800 + 900 + 1000 + 1301) / 4, as the window shows it.
    QCOMPARE(d["meanReactionTimeMs"].toDouble(), 1000.25);
    // The middle two of 800, 900, 1000, 1301.
    QCOMPARE(d["medianReactionTimeMs"].toDouble(), 950.0);

    const QJsonObject s = d["settings"].toObject();
    QCOMPARE(s["sessionType"].toString(), QString("test"));
    // The expected names come from Data's own lists, so this checks that the right entry is chosen
    // and leaves the wording free to change.
    QCOMPARE(s["soundType"].toString(), data.soundTypes[data.soundType]);
    QCOMPARE(s["mainParameter"].toString(), data.mainParameters[mainParameter]);
    QCOMPARE(s["reversals"].toInt(), 2);
    QCOMPARE(s["reversalsToCalculate"].toInt(), 2);
    QCOMPARE(s["silentIntervalMs"].toDouble(), 1000.0);
    QCOMPARE(s["samplingRateHz"].toDouble(), 40000.0);
    QCOMPARE(s["subjectCode"].toString(), QString("SUB001"));
    QCOMPARE(s["sessionNumber"].toInt(), 1);
    // 600 ms at 40000 samples a second are 24000 samples, for the standard and the deviant alike.
    QCOMPARE(s["nSamples"].toArray().toVariantList(), (QVariantList{24000, 24000}));
    QCOMPARE(s["noise"].toString(), QString("new in every interval"));
    // The ramp is held in seconds and written in milliseconds: 0.005 becomes 5.
    QCOMPARE(s["rampsMs"].toDouble(), 5.0);
    QCOMPARE(s["levelDbFs"].toDouble(), -10.0);
    QCOMPARE(s["feedback"].toString(), QString("none"));
    QCOMPARE(s["listenerScreen"].toString(), QString(""));
    QCOMPARE(s["fullScreen"].toBool(), false);
    QCOMPARE(s["output"].toString(), QString("Null Output"));
    QCOMPARE(s["ear"].toString(), QString("left"));

    const QJsonObject standard = s["standard"].toObject();
    QCOMPARE(standard["carrierFrequencyHz"].toDouble(), 1000.0);
    QCOMPARE(standard["modulationFrequencyHz"].toDouble(), 40.0);
    QCOMPARE(standard["modulationDepthPercent"].toDouble(), 0.0);
    QCOMPARE(standard["frequencyDifferenceHz"].toDouble(), 0.0);
    QCOMPARE(standard["durationMs"].toDouble(), 600.0);
    // The deviant as the run started, not where the track left it.
    const QJsonObject deviant = s["deviant"].toObject();
    QCOMPARE(deviant["modulationDepthPercent"].toDouble(), deviantDepth);
    QCOMPARE(deviant["frequencyDifferenceHz"].toDouble(), deviantDifference);
    QCOMPARE(deviant["carrierFrequencyHz"].toDouble(), deviantCarrier);
    QCOMPARE(deviant["durationMs"].toDouble(), 600.0);
}

void TestDescription::listenerChoices()
{
    Data data = finishedRun(1);
    // Each of these differs from what values() expects of an untouched Data (none, an empty name,
    // false), so a description that always wrote the defaults would fail here.
    data.feedback = 1;
    data.listenerScreen = "HDMI-2";
    data.fullScreen = true;
    const QJsonObject s = parsed(descriptionText(data, someRun()))["settings"].toObject();
    QCOMPARE(s["feedback"].toString(), QString("after each answer"));
    QCOMPARE(s["listenerScreen"].toString(), QString("HDMI-2"));
    QCOMPARE(s["fullScreen"].toBool(), true);
}

// The keys the README documents, no more and no fewer.
void TestDescription::keys()
{
    const QJsonObject d = parsed(descriptionText(finishedRun(1), someRun()));
    // someRun() sets no analysis, so that key has to be absent from this list. The comparison is
    // exact: a key added to the description has to be added here, at its sorted place.
    QCOMPARE(sortedKeys(d),
             (QStringList{"audio", "calibration", "completed", "finished", "meanReactionTimeMs",
                          "medianReactionTimeMs", "program", "qtVersion", "randomSeed",
                          "resultsFile", "resumed", "reversalValues", "settings", "started",
                          "threshold", "thresholdUnit", "trials"}));
    QCOMPARE(sortedKeys(d["settings"].toObject()), (QStringList{"checkInput",
                                                                "checkPlayback",
                                                                "checkThrough",
                                                                "deviant",
                                                                "ear",
                                                                "equalizeRms",
                                                                "feedback",
                                                                "fullScreen",
                                                                "instructions",
                                                                "intervals",
                                                                "levelDbFs",
                                                                "levelDbSpl",
                                                                "levelUnit",
                                                                "listenerScreen",
                                                                "mainParameter",
                                                                "method",
                                                                "nSamples",
                                                                "noise",
                                                                "normalizePeak",
                                                                "output",
                                                                "rampsMs",
                                                                "repeatTrialsNotPlayedAsBuilt",
                                                                "resetMdFd",
                                                                "reversals",
                                                                "reversalsToCalculate",
                                                                "samplingRateHz",
                                                                "sessionNumber",
                                                                "sessionType",
                                                                "showResult",
                                                                "silentIntervalMs",
                                                                "soundType",
                                                                "standard",
                                                                "subjectCode",
                                                                "track"}));
    // The whole object is compared, so a changed default of any track setting shows up here. Key
    // order does not matter, but the order inside the values array does.
    QCOMPARE(d["settings"]["track"].toObject(),
             (QJsonObject{{"targetPercent", 66.7},
                          {"stepDownDb", 2},
                          {"stepDownFineDb", 1},
                          {"trialLimit", 0},
                          {"correctInRow", 2},
                          {"values", QJsonArray{2, 4, 8, 16, 32}},
                          {"presentations", 20}}));
    // A finished run's analysis is written when there is one.
    DescriptionRun analysed = someRun();
    // The object has to arrive in the file as it was given, with nothing added or left out.
    analysed.analysis = QJsonObject{{"reversalsUsed", 8}};
    QCOMPARE(parsed(descriptionText(finishedRun(1), analysed))["analysis"].toObject(),
             analysed.analysis);
    // One list serves both intervals. The amplitude and the two phases are covered by their keys
    // here, as values() does not check their numbers.
    const QStringList stimulusKeys{"amplitude",
                                   "carrierFrequencyHz",
                                   "carrierPhaseDeg",
                                   "durationMs",
                                   "frequencyDifferenceHz",
                                   "modulationDepthPercent",
                                   "modulationFrequencyHz",
                                   "modulationPhaseDeg"};
    QCOMPARE(sortedKeys(d["settings"].toObject()["standard"].toObject()), stimulusKeys);
    QCOMPARE(sortedKeys(d["settings"].toObject()["deviant"].toObject()), stimulusKeys);
    QCOMPARE(sortedKeys(d["audio"].toObject()),
             (QStringList{"channels", "device", "ear", "sampleFormat", "sampleRate"}));
    QCOMPARE(sortedKeys(d["program"].toObject()), (QStringList{"name", "version"}));
}

// dB FS (the default): no dB SPL, no calibration. dB SPL: the level as
// typed, the level applied and the calibration it was applied under.
void TestDescription::levelAndCalibration()
{
    Data data = finishedRun(1);
    QJsonObject d = parsed(descriptionText(data, someRun()));
    QCOMPARE(d["settings"].toObject()["levelUnit"].toString(), QString("dB FS"));
    QVERIFY(d["settings"].toObject()["levelDbSpl"].isNull());
    QCOMPARE(d["settings"].toObject()["levelDbFs"].toDouble(), -10.0);
    QVERIFY(d["calibration"].isNull());

    data.levelUnit = 1;
    data.levelDbSpl = 70;
    // Not the 70 - 100.5 = -30.5 that the calibration below would give, so a description that
    // worked the level out again, instead of writing the one applied, would be noticed.
    data.levelDbFs = -30.25;
    data.calibration.device = "alsa_output.usb-headphones";
    data.calibration.ear = "left";
    data.calibration.dbSplFullScaleSine = 100.5;
    data.calibration.toneHz = 1000;
    data.calibration.date = "2026-12-18";
    d = parsed(descriptionText(data, someRun()));
    const QJsonObject settings = d["settings"].toObject();
    QCOMPARE(settings["levelUnit"].toString(), QString("dB SPL"));
    QCOMPARE(settings["levelDbSpl"].toDouble(), 70.0);
    QCOMPARE(settings["levelDbFs"].toDouble(), -30.25);
    const QJsonObject c = d["calibration"].toObject();
    QCOMPARE(sortedKeys(c), (QStringList{"date", "dbSplFullScaleSine", "device", "ear", "toneHz"}));
    QCOMPARE(c["device"].toString(), QString("alsa_output.usb-headphones"));
    QCOMPARE(c["ear"].toString(), QString("left"));
    QCOMPARE(c["dbSplFullScaleSine"].toDouble(), 100.5);
    QCOMPARE(c["toneHz"].toDouble(), 1000.0);
    QCOMPARE(c["date"].toString(), QString("2026-12-18"));
}

void TestDescription::noNumberToShow_data()
{
    QTest::addColumn<bool>("completed");
    QTest::addColumn<int>("nRecords");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<bool>("thresholdNull");
    QTest::addColumn<bool>("reactionTimeNull");
    // A threshold of 0.3 is present in the data, but the run is not completed, so null has to be
    // written all the same. The reaction times do exist, from four answers.
    QTest::newRow("interrupted: no threshold yet") << false << 4 << 0.3 << true << false;
    // With no records there is nothing to average, so the mean and the median become null as well,
    // not 0.
    QTest::newRow("saved before the first answer") << false << 0 << 0.0 << true << true;
    // JSON has no way to write NaN or infinity, so even a completed run gets a null threshold in
    // these two rows.
    QTest::newRow("completed, threshold not a number") << true << 4 << qQNaN() << true << false;
    QTest::newRow("completed, infinite threshold") << true << 4 << qInf() << true << false;
}

void TestDescription::noNumberToShow()
{
    QFETCH(bool, completed);
    QFETCH(int, nRecords);
    QFETCH(double, threshold);
    QFETCH(bool, thresholdNull);
    QFETCH(bool, reactionTimeNull);
    Data data = finishedRun(1);
    data.records.resize(nRecords);
    // reversalValues still holds two entries here. The length check at the end therefore shows
    // that the count, not the length of the list, decides how many are written.
    if (nRecords == 0)
        data.reversalCount = 0;
    data.threshold = threshold;
    DescriptionRun run = someRun();
    run.completed = completed;

    const QByteArray bytes = descriptionText(data, run);
    // This searches the whole text, so a setting or name that happens to contain these letters,
    // such as "information", would fail it too.
    QVERIFY2(!bytes.contains("nan") && !bytes.contains("inf"), bytes.constData());
    const QJsonObject d = parsed(bytes);
    QCOMPARE(d["completed"].toBool(), completed);
    QCOMPARE(d["trials"].toInt(), nRecords);
    // On a const object a missing key reads as undefined, for which isNull() is false. The key has
    // to be there with a null value.
    QCOMPARE(d["threshold"].isNull(), thresholdNull);
    QCOMPARE(d["meanReactionTimeMs"].isNull(), reactionTimeNull);
    QCOMPARE(d["medianReactionTimeMs"].isNull(), reactionTimeNull);
    QCOMPARE(d["reversalValues"].toArray().size(), data.reversalCount);
}

void TestDescription::path_data()
{
    QTest::addColumn<QString>("results");
    QTest::addColumn<QString>("description");
    QTest::newRow("the default name") << "/home/lab/SUB001_test001_noise_modulation depth.txt"
                                      << "/home/lab/SUB001_test001_noise_modulation depth.json";
    QTest::newRow("no folder") << "a.txt"
                               << "a.json";
    QTest::newRow("no extension") << "/r/results"
                                  << "/r/results.json";
    // A dot counts as the start of an extension only after the last slash; otherwise this would
    // turn into "/r.json".
    QTest::newRow("dot in a folder only") << "/r.d/results"
                                          << "/r.d/results.json";
    QTest::newRow("only the last extension") << "/r/x.final.txt"
                                             << "/r/x.final.json";
    // A leading dot belongs to the name and starts no extension, so .json is added instead of
    // replacing .txt.
    QTest::newRow("hidden file") << "/r/.txt"
                                 << "/r/.txt.json";
    // Swapping the extension would give "/r/x.json", the same file as the results where case is
    // ignored, and the description would overwrite them. The extra part keeps the names apart.
    QTest::newRow("results named .json") << "/r/x.JSON"
                                         << "/r/x.description.json";
}

void TestDescription::path()
{
    QFETCH(QString, results);
    QFETCH(QString, description);
    QCOMPARE(descriptionPath(results), description);
}

void TestDescription::besideTheResultsFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Data data = finishedRun(1);
    const QString resultsPath = dir.filePath("SUB001_test001_noise_modulation depth.txt");
    // Kept so that the file can be compared byte for byte after the description has been written.
    const QByteArray results = resultsText(data.records, data.mainParameter, data.cf[0]);
    // An empty string means success; unwritable() expects text on failure.
    QCOMPARE(writeResultsFile(resultsPath, results), QString());
    {
        // The inner block closes this file before the description is written over it. Its text is
        // no JSON, so a description added after it, instead of replacing it, would not parse.
        QFile older(dir.filePath("SUB001_test001_noise_modulation depth.json"));
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("an older description, longer than JSON would ever need to be here");
    }

    QCOMPARE(writeDescriptionFile(resultsPath, data, someRun()), QString());
    QCOMPARE(readAll(resultsPath), results);
    const QJsonObject d =
        parsed(readAll(dir.filePath("SUB001_test001_noise_modulation depth.json")));
    QCOMPARE(d["resultsFile"].toString(), QFileInfo(resultsPath).fileName());
    // One row per trial below the header.
    QCOMPARE(d["trials"].toInt(), results.count("\r\n") - 1);
    // The results and one description: the older file was replaced, and no second one was left
    // under another name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

void TestDescription::unwritable()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An ordinary file stands where the path below needs a folder, so the write fails whatever
    // rights the user has. The temporary QFile closes at the end of the statement.
    QVERIFY(QFile(dir.filePath("plain")).open(QIODevice::WriteOnly));
    QVERIFY(!writeDescriptionFile(dir.filePath("plain/x.txt"), Data(), someRun()).isEmpty());
    // An empty results path has to be reported too, instead of producing a file named after the
    // extension alone.
    QVERIFY(!writeDescriptionFile(QString(), Data(), someRun()).isEmpty());
}

// Nothing here opens a window, so the test runs on a core application and needs no display.
QTEST_GUILESS_MAIN(TestDescription)
#include "tst_description.moc"
