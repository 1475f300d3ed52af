/*
 * Checks how a stored run description is classified, which values are read from it, and how they
 * are summarised and exported. describedWith takes a complete description and changes or removes
 * one key, so a row differs from a good run in a single point. readRunDescription fills a RunEntry
 * from such bytes, and runsCsv turns the entry into the text whose fields are compared. Odd
 * intervals or playback data must leave a run a run, with that value shown as unknown. spreadOf
 * and the CSV quoting are tested directly, without a description.
 */
#include "describedrun.h"
#include "runindex.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

// What counts as a run's description, and the spread of thresholds.
class TestRunIndex : public QObject
{
    Q_OBJECT
private slots:
    void kinds_data();
    void kinds();
    void spread_data();
    void spread();
    void csvQuoting();
    void intervalsRead_data();
    void intervalsRead();
    void playbackRead_data();
    void playbackRead();
};

namespace {
// A description with `key` (dotted) set to `value`, or removed when it is
// undefined.
QByteArray describedWith(const QString &key, const QJsonValue &value)
{
    // Starting from the writer's own output keeps these tests in step with the format it produces.
    QJsonObject o = QJsonDocument::fromJson(describedRunText(DescribedRun())).object();
    const QStringList path = key.split('.');
    // The key may hold one dot at most: a name at the top level, or an object and a name inside
    // it.
    if (path.size() == 1) {
        if (value.isUndefined())
            o.remove(key);
        else
            o[key] = value;
    } else {
        // toObject returns a copy, so the changed object has to be stored again at the end. If the
        // outer key is absent, the copy is empty and the key gets created.
        QJsonObject inner = o[path[0]].toObject();
        if (value.isUndefined())
            inner.remove(path[1]);
        else
            inner[path[1]] = value;
        o[path[0]] = inner;
    }
    return QJsonDocument(o).toJson();
}
} // namespace

void TestRunIndex::kinds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    // The kinds are passed as int, which Qt Test can store in a column and print without
    // registering the enum.
    const int run = int(DescriptionKind::Run), other = int(DescriptionKind::Other),
              settings = int(DescriptionKind::Settings);
    const QJsonValue removed(QJsonValue::Undefined);
    QTest::newRow("as written") << describedRunText(DescribedRun()) << run;
    // A key this program doesn't know must not stop a description from being a run.
    QTest::newRow("unknown keys") << describedWith("laterKey", 1) << run;
    QTest::newRow("without the optional noise") << describedWith("settings.noise", removed) << run;
    QTest::newRow("empty") << QByteArray() << other;
    QTest::newRow("an array") << QByteArray("[1, 2]") << other;
    QTest::newRow("cut short") << describedRunText(DescribedRun()).left(200) << other;
    QTest::newRow("another program")
        << describedWith("program", QJsonObject{{"name", "x"}}) << other;
    // Program and settings are still present here, yet the result is Other: a run that lost its
    // threshold must not pass for a settings file.
    QTest::newRow("no threshold") << describedWith("threshold", removed) << other;
    QTest::newRow("threshold as text") << describedWith("threshold", "12") << other;
    QTest::newRow("no subject code") << describedWith("settings.subjectCode", removed) << other;
    QTest::newRow("start not a time") << describedWith("started", "yesterday") << other;
    QTest::newRow("a settings file")
        << QByteArray("{\"program\": {\"name\": \"fdmd\"}, \"settings\": {}}") << settings;
}

void TestRunIndex::kinds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    RunEntry e;
    QCOMPARE(int(readRunDescription(bytes, &e)), kind);
}

void TestRunIndex::spread_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("sd"); // NaN: none
    const double nan = std::nan("");
    QTest::newRow("none") << QVector<double>{} << 0 << nan << nan;
    QTest::newRow("one") << QVector<double>{4} << 1 << 4.0 << nan;
    // The mean is 40 / 8 = 5 and the squared deviations add up to 32. Dividing by n - 1 = 7 gives
    // the sample standard deviation; dividing by 8 would give 2.
    QTest::newRow("n - 1") << QVector<double>{2, 4, 4, 4, 5, 5, 7, 9} << 8 << 5.0
                           << std::sqrt(32.0 / 7);
    // A NaN is neither counted nor summed: 1 and 3 give n = 2, mean 2 and sd sqrt(2 / 1).
    QTest::newRow("unknown left out") << QVector<double>{1, nan, 3} << 2 << 2.0 << std::sqrt(2.0);
}

void TestRunIndex::spread()
{
    QFETCH(QVector<double>, values);
    QFETCH(int, n);
    QFETCH(double, mean);
    QFETCH(double, sd);
    const Spread s = spreadOf(values);
    QCOMPARE(s.n, n);
    // A NaN is unequal even to itself, so whether the value exists is checked first and its size
    // only when it does.
    QCOMPARE(std::isnan(s.mean), std::isnan(mean));
    if (!std::isnan(mean))
        QVERIFY2(std::abs(s.mean - mean) < 1e-12, qPrintable(QString::number(s.mean)));
    QCOMPARE(std::isnan(s.sd), std::isnan(sd));
    if (!std::isnan(sd))
        QVERIFY2(std::abs(s.sd - sd) < 1e-12, qPrintable(QString::number(s.sd, 'g', 17)));
}

// settings.intervals: absent plays the default, a layout offered by its name
// (its short name in the CSV), anything else is not known.
void TestRunIndex::intervalsRead_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("csv");
    auto layout = [](int count, QJsonArray positions) {
        return QJsonValue(QJsonObject{{"count", count}, {"positions", positions}});
    };
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "4, the deviant in 2 or 3"
                            << "4";
    QTest::newRow("3, any") << layout(3, {1, 2, 3}) << "3, the deviant in any"
                            << "3any";
    QTest::newRow("2") << layout(2, {1, 2}) << "2, the deviant in either"
                       << "2";
    // Well formed, but not a layout on offer, so both texts stay empty instead of showing the
    // nearest match.
    QTest::newRow("not offered") << layout(4, {1, 4}) << ""
                                 << "";
    QTest::newRow("text") << QJsonValue("3") << ""
                          << "";
}

void TestRunIndex::intervalsRead()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, shown);
    QFETCH(QString, csv);
    RunEntry e;
    // An unknown layout costs the run its intervals text, not its place among the runs.
    QCOMPARE(int(readRunDescription(describedWith("settings.intervals", value), &e)),
             int(DescriptionKind::Run));
    QCOMPARE(e.intervals, shown);
    // Row 0 is the header, so row 1 is the entry. value() gives an empty string for a missing row
    // or field, so a short output fails the comparison instead of stopping the program. Splitting
    // at commas works as long as no field before this one holds a quoted comma.
    const QStringList rows = QString::fromUtf8(runsCsv({e})).split('\n');
    QCOMPARE(rows.value(1).split(',').value(runsCsvHeader().indexOf("intervals")), csv);
}

// playback: a count only from a check that was made; the CSV's last two
// fields, empty otherwise.
void TestRunIndex::playbackRead_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("csv"); // playedAsBuilt,trialsChecked
    // Both counts are JSON values and not int, so that a row can pass text in place of a number.
    const auto checked = [](const QJsonValue &asBuilt, const QJsonValue &trials) {
        return QJsonValue(
            QJsonObject{{"checked", true}, {"trialsChecked", trials}, {"playedAsBuilt", asBuilt}});
    };
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "not checked"
                            << ",";
    QTest::newRow("all") << checked(56, 56) << "56 of 56"
                         << "56,56";
    QTest::newRow("some not") << checked(21, 23) << "21 of 23"
                              << "21,23";
    QTest::newRow("not checked") << QJsonValue(QJsonObject{{"checked", false},
                                                           {"reason", "the check was off"}})
                                 << "not checked"
                                 << ",";
    QTest::newRow("counts missing") << QJsonValue(QJsonObject{{"checked", true}}) << "not checked"
                                    << ",";
    // Five good trials out of four checked is impossible, so neither count is used.
    QTest::newRow("more as built than checked") << checked(5, 4) << "not checked"
                                                << ",";
    // One unusable count discards both: the valid 56 must not appear alone.
    QTest::newRow("count as text") << checked("56", 56) << "not checked"
                                   << ",";
    QTest::newRow("not an object") << QJsonValue(true) << "not checked"
                                   << ",";
}

void TestRunIndex::playbackRead()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, shown);
    QFETCH(QString, csv);
    RunEntry e;
    QCOMPARE(int(readRunDescription(describedWith("playback", value), &e)),
             int(DescriptionKind::Run));
    QCOMPARE(e.playedAsBuiltText(), shown);
    // The position is looked up by name, and the next line makes sure that the two columns are
    // neighbours, since the comparison below takes them as a pair.
    const int at = runsCsvHeader().indexOf("playedAsBuilt");
    QCOMPARE(runsCsvHeader().mid(at, 2), (QStringList{"playedAsBuilt", "trialsChecked"}));
    const QStringList rows = QString::fromUtf8(runsCsv({e})).split('\n');
    QCOMPARE(rows.value(1).split(',').mid(at, 2).join(','), csv);
}

void TestRunIndex::csvQuoting()
{
    RunEntry e;
    e.startedText = "2026-12-01T09:00:00+01:00";
    // The inner quotes are doubled and the line break stays as it is inside the quoted field, so
    // this entry covers two lines of text.
    e.subjectCode = " a,\"b\"\nc";
    // A NaN becomes an empty field and not the text nan, as the two commas after the subject code
    // show.
    e.threshold = std::nan("");
    e.level = -12.5;
    e.meanReactionTimeMs = 812.25;
    // A letter outside ASCII needs no quotes, but it must come through the UTF-8 output unchanged.
    e.noise = QString::fromUtf8("gefroren \u00e4");
    // A field with a comma, a quote or a line break, or outer spaces, is
    // quoted; an unknown number is an empty field.
    QCOMPARE(QString::fromUtf8(runsCsv({e})),
             runsCsvHeader().join(',') + "\n" +
                 QString::fromUtf8(
                     "2026-12-01T09:00:00+01:00,\" a,\"\"b\"\"\nc\",,0,,,"
                     "gefroren \u00e4,-12.5,,,0,FALSE,,,812.25,,,,,,weighted up-down,,,0,\n"));
}

// Needs no display, since the tests work on bytes and text alone.
QTEST_GUILESS_MAIN(TestRunIndex)
#include "tst_runindex.moc"
