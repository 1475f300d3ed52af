/*
 * Builds blocks in memory, lets planRuns turn them into a list of planned runs, and compares the
 * plan, the names or the written text with what is expected. Small helpers make the blocks:
 * lettered() gives short names that are easy to read in a plan, labBlock() gives settings that
 * differ enough for a mixed-up field to show. A slot ending in _data fills a table, and the slot
 * of the same name without the ending runs once for each row. File tests work in a temporary
 * folder and compare written bytes, so a field lost on the way in or out changes the text. Run
 * numbers count from 1, while indexes into the plan and the conditions count from 0.
 */
#include "block.h"
#include "blockfile.h"
#include "blockrun.h"
#include "description.h"
#include "journalfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

// The block as plain values: condition names, the planned order (shuffled
// from its seed), block files and their problems, the names and description
// of a block's runs, and what the listener reads between runs.
class TestBlock : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds these slots by name: names_data() is called first and its rows are then played
    // through names() one by one. Renaming one slot of such a pair without the other separates the
    // test from its rows.
    void names_data();
    void names();
    void renaming();
    void plannedInTurn();
    void shuffled_data();
    void shuffled();
    void shuffledFromItsSeed();
    void recordedOrder_data();
    void recordedOrder();
    void runData();
    void runChecks_data();
    void runChecks();
    void fileRoundTrip();
    void brokenFile_data();
    void brokenFile();
    void runFileNames_data();
    void runFileNames();
    void descriptionObject();
    void idAndTexts();
};

namespace {
// Settings of sound type and main parameter (0 sinusoid / carrier frequency,
// 1 noise / modulation depth, 2 sinusoid / modulation depth).
Data settings(int kind)
{
    // Kind 1 is the one with noise and kind 0 the one with carrier frequency, so the pair noise
    // and carrier frequency cannot come out of here. runChecks_data() has to make that pair by
    // hand, because a block holding it is refused.
    Data d;
    d.soundType = kind == 1 ? 1 : 0;
    d.mainParameter = kind == 0 ? 0 : 1;
    return d;
}

// A block of conditions with these repetitions, named A, B, C, …
Block lettered(const QVector<int> &repetitions, BlockOrder order)
{
    // The conditions go straight into the list instead of through addCondition(), so the names are
    // exactly the letters and the settings stay at their defaults. With {2, 1} this gives A with
    // two repetitions and B with one. The letters run on from 'A', which suits the handful of
    // conditions used here.
    Block b;
    b.order = order;
    for (int i = 0; i < repetitions.size(); ++i) {
        BlockCondition c;
        c.name = QString(QChar('A' + i));
        c.repetitions = repetitions[i];
        b.conditions << c;
    }
    return b;
}

// Writes a plan as one line, such as "B1 A1 A2" for B once and then A twice. The number is the
// run's repetition within its own condition, not its place in the block. Each run's condition
// index must be valid for the block passed in, so a plan belongs with its own block.
QString planText(const Block &b, const QVector<PlannedRun> &plan)
{
    QStringList s;
    for (const PlannedRun &r : plan)
        s << b.conditions[r.condition].name + QString::number(r.repetition);
    return s.join(' ');
}

// Three conditions that differ from the defaults and from each other.
Block labBlock()
{
    // The default repetition count is 1 and the first condition keeps it, so the block plans 1 + 3
    // + 20 = 24 runs. fileRoundTrip() and descriptionObject() count on that 24, and several
    // expected messages quote the condition names, so a change here reaches those tests too.
    Block b;
    b.name = "lab session";
    b.order = BlockOrder::Shuffled;
    b.mostInRow = 5;
    Data fd = settings(0);
    fd.cf = {4000, 4000};
    fd.fd = {0, 0.02};
    // With the reset off, the start value 0.02 set above must survive into a run. runData() checks
    // this and then switches the reset on to see the other case.
    fd.resetMdFd = false;
    fd.nReversals = 10;
    fd.nReversalsToCalc = 6;
    fd.track.targetPercent = 75;
    fd.sesNum = 4;
    addCondition(b, fd);
    Data noise = settings(1);
    noise.fm = {8, 8};
    noise.noiseMode = 0;
    noise.rampDur = 0.01;
    noise.levelDbFs = -12;
    addCondition(b, noise);
    Data tone = settings(2);
    tone.dur = {0.4, 0.4};
    tone.nSamples = {16000, 16000};
    tone.silentInterval = 0.3;
    tone.track.trialLimit = 60;
    tone.ear = 2;
    addCondition(b, tone);
    // Set after addCondition(), which names the condition from its settings and leaves the count
    // at its default. The third name is replaced by one with a comma and a space, so that files
    // and messages are tried with a name that is not made from the settings.
    b.conditions[1].repetitions = 3;
    b.conditions[2].repetitions = 20;
    b.conditions[2].name = "tone, 8 Hz";
    return b;
}

} // namespace

using BlockChange = std::function<void(Block &)>;
// Lets the meta-type system carry the function type, so that runChecks_data() can keep a change in
// a table column and QFETCH can take it out again.
Q_DECLARE_METATYPE(BlockChange)

void TestBlock::names_data()
{
    // The kinds are those of settings(). Numbering goes by name and not by place in the block: in
    // "mixed" the third condition becomes "noise_modulation depth 2" although another condition
    // stands between the two.
    QTest::addColumn<QVector<int>>("kinds");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("one") << QVector<int>{1} << QStringList{"noise_modulation depth"};
    QTest::newRow("three alike") << QVector<int>{0, 0, 0}
                                 << QStringList{"sinusoid_carrier frequency",
                                                "sinusoid_carrier frequency 2",
                                                "sinusoid_carrier frequency 3"};
    QTest::newRow("mixed") << QVector<int>{1, 2, 1, 0, 2}
                           << QStringList{"noise_modulation depth", "sinusoid_modulation depth",
                                          "noise_modulation depth 2", "sinusoid_carrier frequency",
                                          "sinusoid_modulation depth 2"};
}

// The default name leaves out subject and session; a taken one gets " 2", …
void TestBlock::names()
{
    QFETCH(QVector<int>, kinds);
    QFETCH(QStringList, names);
    Block b;
    for (int k : kinds) {
        Data d = settings(k);
        d.subCode = "LISTENER9";
        d.sesNum = 12;
        addCondition(b, d);
    }
    // Each condition has one repetition and the block keeps its default order, so the planned
    // sequence holds each name once, in the order added. Subject and session were set above to
    // values that would be visible in a name if they leaked into it.
    QCOMPARE(sequenceNames(b, planRuns(b, 0)), names);
}

void TestBlock::renaming()
{
    // The names are now "x", "x 2" and "C". Asking for "x" has to step over both taken ones and
    // lands on "x 3".
    Block b = lettered({1, 1, 1}, BlockOrder::AsListed);
    b.conditions[0].name = "x";
    b.conditions[1].name = "x 2";
    QCOMPARE(uniqueConditionName(b, "x"), QString("x 3"));
    // The last argument is the index of the condition being renamed, whose own name does not count
    // as taken. The blanks around the name are cut off first, so " x " for condition 0 comes back
    // as plain "x".
    QCOMPARE(uniqueConditionName(b, " x ", 0), QString("x"));
    QCOMPARE(uniqueConditionName(b, "C"), QString("C 2"));
    QCOMPARE(uniqueConditionName(b, ""), QString("condition"));
    QCOMPARE(conditionNameProblem(b, 0, "x"), QString());
    // Index 1 holds "x 2", and the message counts conditions from 1, so it speaks of condition 2.
    QCOMPARE(conditionNameProblem(b, 2, "x 2"),
             QString("The name \"x 2\" is already that of condition 2."));
    QCOMPARE(conditionNameProblem(b, 2, "  "), QString("A condition needs a name."));
}

// As listed (and the tracks of an interleaved block): each condition's
// repetitions in turn.
void TestBlock::plannedInTurn()
{
    // The seed 99 must have no effect in these two orders. The plan has 2 + 1 + 3 = 6 runs, and
    // plannedRuns() has to give the same number without a plan.
    for (BlockOrder order : {BlockOrder::AsListed, BlockOrder::Interleaved}) {
        const Block b = lettered({2, 1, 3}, order);
        QCOMPARE(planText(b, planRuns(b, 99)), QString("A1 A2 B1 C1 C2 C3"));
        QCOMPARE(b.plannedRuns(), 6);
    }
}

void TestBlock::shuffled_data()
{
    // The number of different orders is the factorial of all runs divided by the factorial of each
    // count. For {2, 2} that is 24 / 4 = 6, and for {1, 4, 2, 3} it is 3628800 / 288 = 12600.
    QTest::addColumn<QVector<int>>("repetitions");
    // Of the 210 seeds tried, at least this many give different orders.
    QTest::addColumn<int>("orders");
    QTest::newRow("one run") << QVector<int>{1} << 1;
    QTest::newRow("2 conditions x 2: all 6 orders") << QVector<int>{2, 2} << 6;
    // 210 seeds make 21945 pairs, and with 12600 equally likely orders one or two pairs are
    // expected to coincide. The bound of 200 leaves room for that, while the next row has so many
    // orders that no coincidence is accepted.
    QTest::newRow("uneven: 12600 orders") << QVector<int>{1, 4, 2, 3} << 200;
    QTest::newRow("6 x 20") << QVector<int>{20, 20, 20, 20, 20, 20} << 210;
}

// Every seed gives a permutation of the planned runs, repetitions counted in
// the order played, the same one again from the same seed, and one that its
// recorded names rebuild.
void TestBlock::shuffled()
{
    QFETCH(QVector<int>, repetitions);
    QFETCH(int, orders);
    const Block b = lettered(repetitions, BlockOrder::Shuffled);
    // The same conditions in listed order give the full set of runs, already ascending by
    // condition and repetition. A shuffled plan must equal it once sorted, which shows that no run
    // was lost or doubled.
    const Block listed = lettered(repetitions, BlockOrder::AsListed);
    const QVector<PlannedRun> all = planRuns(listed, 0);
    QSet<QString> distinct;
    for (quint32 i = 0; i < 210; ++i) {
        {
            // The product wraps around at 32 bits, and since the factor is odd, different i give
            // different seeds spread over the whole range. For i = 2 the seed is 5308871522 -
            // 4294967296 = 1013904226. The last round takes the largest 32-bit value, and i = 0
            // gives the seed 0.
            const quint32 s = i == 209 ? 4294967295u : i * 2654435761u;
            const QVector<PlannedRun> plan = planRuns(b, s);
            QCOMPARE(planRuns(b, s), plan);
            QVector<PlannedRun> sorted = plan;
            std::sort(sorted.begin(), sorted.end(), [](const PlannedRun &x, const PlannedRun &y) {
                return std::make_pair(x.condition, x.repetition) <
                       std::make_pair(y.condition, y.repetition);
            });
            QCOMPARE(sorted, all);
            // A condition not yet seen starts at 0 in the hash, so its first run must carry
            // repetition 1, the next one 2, and so on in playing order. Shuffling finished pairs
            // of condition and repetition would fail here.
            QHash<int, int> seen;
            for (const PlannedRun &r : plan)
                QCOMPARE(r.repetition, ++seen[r.condition]);
            // Starts with a text so that the check below proves planFromNames() cleared it, and
            // did not merely leave it alone. The names hold no repetition numbers; these are
            // counted again from the order.
            QString problem = "not called";
            QCOMPARE(planFromNames(b, sequenceNames(b, plan), &problem), plan);
            QCOMPARE(problem, QString());
            distinct.insert(planText(b, plan));
        }
    }
    QVERIFY2(distinct.size() >= orders, qPrintable(QString("%1 orders").arg(distinct.size())));
}

// The order is drawn evenly and follows from the seed alone: every order of
// three runs about equally often, and a fixed order for a fixed seed in every
// version.
void TestBlock::shuffledFromItsSeed()
{
    const Block b = lettered({1, 1, 1}, BlockOrder::Shuffled);
    QHash<QString, int> count;
    // Three single runs have 6 orders, so 12000 seeds should give each about 2000 times. The
    // allowed distance is below 12000 / 60 = 200, so counts from 1801 to 2199 pass. That is nearly
    // five standard deviations for fair draws, and as the seeds are fixed the outcome does not
    // vary between test runs.
    const int seeds = 12000;
    for (int s = 0; s < seeds; ++s)
        ++count[planText(b, planRuns(b, quint32(s)))];
    QCOMPARE(count.size(), 6);
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        QVERIFY2(std::abs(it.value() - seeds / 6) < seeds / 60,
                 qPrintable(QString("%1: %2 of %3").arg(it.key()).arg(it.value()).arg(seeds)));
    const Block two = lettered({2, 2}, BlockOrder::Shuffled);
    // Pins one order as text. A changed way of drawing can still be even and repeatable and so
    // pass the checks above, yet give stored seeds another order.
    QCOMPARE(planText(two, planRuns(two, 20261219)), QString("B1 A1 A2 B2"));
}

void TestBlock::recordedOrder_data()
{
    // The block in the test plans A twice and B once. The rows "unknown" and "too often" have the
    // right length of three, so it is the names that get them refused and not the count.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("problem");
    QTest::newRow("fits") << QStringList{"B", "A", "A"} << QString();
    QTest::newRow("unknown") << QStringList{"B", "D", "A"}
                             << "The recorded order names \"D\", which is no condition of the "
                                "block.";
    QTest::newRow("too often") << QStringList{"B", "B", "A"}
                               << "The recorded order has \"B\" more often than its 1 "
                                  "repetitions.";
    QTest::newRow("too few") << QStringList{"A", "B"}
                             << "The recorded order has 2 runs; the block plans 3.";
}

void TestBlock::recordedOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QString, problem);
    const Block b = lettered({2, 1}, BlockOrder::Shuffled);
    // The message and the plan must agree: an empty plan comes with a problem and a filled plan
    // without one. A caller may therefore test either of them.
    QString why;
    const QVector<PlannedRun> plan = planFromNames(b, names, &why);
    QCOMPARE(why, problem);
    QCOMPARE(plan.isEmpty(), !problem.isEmpty());
    if (problem.isEmpty())
        QCOMPARE(planText(b, plan), QString("B1 A1 A2"));
}

// A run takes subject, session, output, ear, folder and "Save data to file"
// from the panel, everything else from its condition, and starts fresh.
void TestBlock::runData()
{
    Block b = labBlock();
    // Leaves traces of an earlier run in the condition: five records and a reversal count of 3.
    // They must be gone from the run's data, or a new run would begin in the middle of an old one.
    b.conditions[0].settings.records.resize(5);
    b.conditions[0].settings.reversalCount = 3;
    Data panel;
    panel.subCode = "P07";
    panel.sesType = 0;
    panel.sesNum = 9;
    panel.outputDevice = "Null Output";
    panel.ear = 1;
    panel.calibration.dbSplFullScaleSine = 100;
    panel.filePath = "/tmp/lab";
    panel.saveDataToFile = true;
    // These two belong to the condition, so the panel's values are here to be ignored: the run
    // must show 4000 and 10, not 250 and 4. The session number works the other way round, where
    // the panel's 9 wins over the condition's 4.
    panel.cf = {250, 250};
    panel.nReversals = 4;

    const Data fd = conditionRunData(b, 0, panel);
    QCOMPARE(fd.subCode, QString("P07"));
    QCOMPARE(fd.sesType, 0);
    QCOMPARE(fd.sesNum, 9);
    QCOMPARE(fd.outputDevice, QString("Null Output"));
    QCOMPARE(fd.ear, 1);
    QCOMPARE(fd.calibration.dbSplFullScaleSine, 100.0);
    QCOMPARE(fd.filePath, QString("/tmp/lab"));
    QVERIFY(fd.saveDataToFile);
    QCOMPARE(fd.cf, (QVector<double>{4000, 4000}));
    QCOMPARE(fd.fd[1], 0.02); // no "Reset md/fd": the condition's own start
    QCOMPARE(fd.nReversals, 10);
    QCOMPARE(fd.track.targetPercent, 75.0);
    QVERIFY(fd.records.isEmpty());
    QCOMPARE(fd.reversalCount, 0);
    QCOMPARE(fd.reversalValues, QVector<double>(10, 0.0));

    // The same condition with the reset on starts from 0.05 instead of its own 0.02. The second
    // carrier frequency has to follow that start: 4000 * 0.95 = 3800.
    Block reset = b;
    reset.conditions[0].settings.resetMdFd = true;
    const Data fresh = conditionRunData(reset, 0, panel);
    QCOMPARE(fresh.fd[1], 0.05);
    QCOMPARE(fresh.cf[1], 4000 * 0.95);
}

void TestBlock::runChecks_data()
{
    // Each row changes one thing in the otherwise valid labBlock(), so the message can be traced
    // to that change. The first row changes nothing and shows that the block passes as it is.
    QTest::addColumn<BlockChange>("change");
    QTest::addColumn<QString>("problem");
    QTest::newRow("fine") << BlockChange([](Block &) {}) << QString();
    QTest::newRow("empty") << BlockChange([](Block &b) { b.conditions.clear(); })
                           << "The block has no condition.";
    QTest::newRow("most in a row 11") << BlockChange([](Block &b) { b.mostInRow = 11; })
                                      << "Most trials in a row must be from 1 to 10.";
    QTest::newRow("no repetition")
        << BlockChange([](Block &b) { b.conditions[1].repetitions = 0; })
        << "Condition 2 \"noise_modulation depth\": Repetitions must be from 1 to 20.";
    QTest::newRow("a name twice") << BlockChange([](Block &b) {
        b.conditions[2].name = b.conditions[0].name;
    }) << "Condition 3: The name \"sinusoid_carrier frequency\" is already that of condition 1.";
    // The bad value sits in the second condition while the first is sound, so the check has to go
    // through the list and put the number and name of the failing condition before the message.
    QTest::newRow("settings out of range")
        << BlockChange([](Block &b) { b.conditions[1].settings.fs = 100; })
        << "Condition 2 \"noise_modulation depth\": Sampling rate must be from 8000 to 192000 Hz.";
    QTest::newRow("noise with carrier frequency")
        << BlockChange([](Block &b) { b.conditions[0].settings.soundType = 1; })
        << "Condition 1 \"sinusoid_carrier frequency\": \"settings.soundType\" \"noise\" cannot "
           "be combined with \"settings.mainParameter\" \"carrier frequency\".";
}

// "Run block" checks every condition first and names the first that fails.
void TestBlock::runChecks()
{
    QFETCH(BlockChange, change);
    QFETCH(QString, problem);
    Block b = labBlock();
    // The change works on a fresh block for each row, so no row sees what another one did. An
    // empty result means that the block may run.
    change(b);
    QCOMPARE(blockProblem(b), problem);
}

// A block file holds the whole block: read back, it writes the same bytes.
void TestBlock::fileRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("session.json");
    const Block b = labBlock();
    QCOMPARE(writeBlockFile(path, b, "0.6.2"), QString());
    Block read;
    QCOMPARE(readBlockFile(path, read), QString());
    // Compares the two blocks through their file text. That alone would miss a field left out of
    // the file altogether, so the checks that follow look at single values, among them the 1 + 3 +
    // 20 = 24 planned runs.
    QCOMPARE(blockFileText(read, "0.6.2"), blockFileText(b, "0.6.2"));
    QCOMPARE(read.name, QString("lab session"));
    QCOMPARE(read.order, BlockOrder::Shuffled);
    QCOMPARE(read.mostInRow, 5);
    QCOMPARE(sequenceNames(read, planRuns(read, 0)).size(), 24);
    QCOMPARE(read.conditions[2].name, QString("tone, 8 Hz"));
    QCOMPARE(read.conditions[2].repetitions, 20);
    QCOMPARE(read.conditions[0].settings.cf[0], 4000.0);
    QCOMPARE(read.conditions[1].settings.noiseMode, 0);
    QCOMPARE(read.conditions[2].settings.track.trialLimit, 60);
    QCOMPARE(read.conditions[2].settings.ear, 2);
    // Each condition's `settings` is the settings file's object.
    const QJsonObject root = QJsonDocument::fromJson(blockFileText(b, "0.6.2")).object();
    QCOMPARE(root["conditions"].toArray()[1].toObject()["settings"].toObject(),
             settingsObject(b.conditions[1].settings));

    // Without a name of its own the block is named after its file.
    QJsonObject unnamed = root;
    unnamed.remove("name");
    QFile f(dir.filePath("Monday.json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(unnamed).toJson());
    // Closing writes out what is still buffered; readBlockFile() opens the file by its name and
    // might otherwise find it incomplete.
    f.close();
    QCOMPARE(readBlockFile(f.fileName(), read), QString());
    QCOMPARE(read.name, QString("Monday"));

    // What a settings file does not hold comes from the base read over.
    Data base;
    // Folder and "Save data to file" are not part of the block file. They have to arrive in each
    // condition from the base, and the last check shows that they do not find their way into the
    // written text.
    base.filePath = "/lab/results";
    base.saveDataToFile = true;
    QCOMPARE(readBlockFile(path, read, base), QString());
    for (const BlockCondition &c : read.conditions) {
        QCOMPARE(c.settings.filePath, base.filePath);
        QCOMPARE(c.settings.saveDataToFile, true);
    }
    QCOMPARE(blockFileText(read, "0.6.2"), blockFileText(b, "0.6.2"));
}

void TestBlock::brokenFile_data()
{
    // A change to the good file's JSON: the key's path ('/' between levels,
    // numbers index lists), and the value put there (undefined: removed).
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("problem");
    // An undefined value tells changed() to remove the key. It differs from a JSON null, which
    // would leave the key in place with a null value.
    const QJsonValue gone(QJsonValue::Undefined);
    QTest::newRow("not a block file")
        << "conditions" << gone << "holds no \"conditions\": it is not a block file.";
    QTest::newRow("no condition") << "conditions" << QJsonValue(QJsonArray())
                                  << ": \"conditions\" must be a list of at least one condition.";
    QTest::newRow("order unknown") << "order" << QJsonValue("random")
                                   << ": \"order\" (Order) must be one of \"as listed\", "
                                      "\"shuffled\", \"interleaved\".";
    QTest::newRow("most in a row 11")
        << "mostInRow" << QJsonValue(11)
        << ": \"mostInRow\" (Most trials in a row) must be a whole number from 1 to 10.";
    QTest::newRow("most in a row 2.5")
        << "mostInRow" << QJsonValue(2.5)
        << ": \"mostInRow\" (Most trials in a row) must be a whole number from 1 to 10.";
    QTest::newRow("repetitions 0") << "conditions/1/repetitions" << QJsonValue(0)
                                   << ": Condition 2 \"noise_modulation depth\": \"repetitions\" "
                                      "(Repetitions) must be a whole number from 1 to 20.";
    QTest::newRow("repetitions 21") << "conditions/2/repetitions" << QJsonValue(21)
                                    << ": Condition 3 \"tone, 8 Hz\": \"repetitions\" "
                                       "(Repetitions) must be a whole number from 1 to 20.";
    QTest::newRow("repetitions as text")
        << "conditions/0/repetitions" << QJsonValue("2")
        << ": Condition 1 \"sinusoid_carrier frequency\": \"repetitions\" (Repetitions) must be a "
           "whole number from 1 to 20.";
    QTest::newRow("no name") << "conditions/1/name" << gone
                             << ": Condition 2: \"name\" (Condition) must be text that is not "
                                "empty.";
    QTest::newRow("a name twice")
        << "conditions/2/name" << QJsonValue("noise_modulation depth")
        << ": Condition 3 \"noise_modulation depth\": \"name\" (Condition) is already that of "
           "condition 2.";
    QTest::newRow("no settings") << "conditions/0/settings" << gone
                                 << ": Condition 1 \"sinusoid_carrier frequency\": \"settings\" "
                                    "must be the object of a settings file.";
    QTest::newRow("a setting missing")
        << "conditions/1/settings/standard/durationMs" << gone
        << ": Condition 2 \"noise_modulation depth\": the key \"settings.standard.durationMs\" "
           "(Duration (ms) of the standard) is missing.";
    QTest::newRow("a setting out of range")
        << "conditions/2/settings/samplingRateHz" << QJsonValue(100)
        << ": Condition 3 \"tone, 8 Hz\": Sampling rate must be from 8000 to 192000 Hz.";
    QTest::newRow("a choice that does not exist")
        << "conditions/0/settings/soundType" << QJsonValue("square")
        << ": Condition 1 \"sinusoid_carrier frequency\": \"settings.soundType\" (Sound type) "
           "must be one of \"sinusoid\", \"noise\".";
    // The expected text stops after the prefix, because the test compares just the beginning of
    // the message. The wording of the track's own problem is left open here.
    QTest::newRow("a track field out of range")
        << "conditions/1/settings/track/targetPercent" << QJsonValue(99)
        << ": Condition 2 \"noise_modulation depth\": \"settings.track\": ";
}

namespace {
// Walks down the path and rebuilds each level on the way back, since JSON values are copies and a
// change deep inside would not reach the root by itself. For "conditions/1/repetitions" it opens
// the root object, takes element 1 of the list, and replaces the key in that object. The removals
// in the table end at an object's key, where the undefined result leads to remove().
QJsonValue changed(const QJsonValue &at, QStringList path, const QJsonValue &value)
{
    if (path.isEmpty())
        return value;
    const QString key = path.takeFirst();
    if (at.isArray()) {
        QJsonArray a = at.toArray();
        a[key.toInt()] = changed(a[key.toInt()], path, value);
        return a;
    }
    QJsonObject o = at.toObject();
    const QJsonValue v = changed(o.value(key), path, value);
    if (v.isUndefined())
        o.remove(key);
    else
        o[key] = v;
    return o;
}
} // namespace

// A broken or out-of-range block file: one problem naming the condition and
// the key, and the block as it was.
void TestBlock::brokenFile()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.json");
    const QJsonObject good = QJsonDocument::fromJson(blockFileText(labBlock(), "0.6.2")).object();
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(changed(good, key.split('/'), value).toObject()).toJson());
    f.close();

    // The target starts as a block unlike the one in the file, in name, order and number of
    // conditions. If reading failed halfway and had already filled in some fields, the text taken
    // before and after would differ.
    Block b = lettered({2, 3}, BlockOrder::Interleaved);
    const QByteArray before = blockFileText(b, "0.6.2");
    const QString why = readBlockFile(path, b);
    QVERIFY2(why.startsWith(path + (problem.startsWith(':') ? "" : " ") + problem),
             qPrintable(why));
    QCOMPARE(blockFileText(b, "0.6.2"), before);
}

void TestBlock::runFileNames_data()
{
    // The number goes in front of ".txt", or at the end when the name has no such ending. It is
    // padded to two digits, 3 becoming "03", and grows when it needs more, as in "105".
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first") << "SUB001_test001_noise_modulation depth.txt" << 1
                           << "SUB001_test001_noise_modulation depth_run01.txt";
    QTest::newRow("twelfth") << "SUB001_test001_noise_modulation depth.txt" << 12
                             << "SUB001_test001_noise_modulation depth_run12.txt";
    QTest::newRow("hundred and fifth") << "a.txt" << 105 << "a_run105.txt";
    QTest::newRow("no .txt") << "results" << 3 << "results_run03";
}

void TestBlock::runFileNames()
{
    QFETCH(QString, fileName);
    QFETCH(int, index);
    QFETCH(QString, expected);
    QCOMPARE(withRunNumber(fileName, index), expected);
}

// Every run's description says which block, which place, which condition
// and the whole planned order.
void TestBlock::descriptionObject()
{
    const Block b = labBlock();
    Data panel;
    panel.subCode = "P07";
    panel.sesType = 1;
    panel.sesNum = 2;
    const QVector<PlannedRun> plan = planRuns(b, 5);
    // The index counts from 1, so run 7 is entry 6 of the plan, which is why plan[6] is used
    // below. Mixing the two would describe the neighbouring run.
    const int index = 7;
    const QJsonObject o = blockObject(b, plan, "20261219-081218-0000002a", index);
    QCOMPARE(o["id"].toString(), QString("20261219-081218-0000002a"));
    QCOMPARE(o["name"].toString(), QString("lab session"));
    QCOMPARE(o["index"].toInt(), 7);
    QCOMPARE(o["of"].toInt(), 24);
    QCOMPARE(o["condition"].toString(), b.conditions[plan[6].condition].name);
    QCOMPARE(o["repetition"].toInt(), plan[6].repetition);
    QCOMPARE(o["order"].toString(), QString("shuffled"));
    QCOMPARE(o["sequence"].toArray().toVariantList().size(), 24);
    QCOMPARE(o["sequence"].toArray()[6].toString(), o["condition"].toString());
    QCOMPARE(QVariant(o["sequence"].toArray().toVariantList()).toStringList(),
             sequenceNames(b, plan));
    // The eight keys are the ones checked above, so a key added to the object fails here until the
    // test knows it.
    QCOMPARE(o.keys().size(), 8);

    const Data run = conditionRunData(b, plan[6].condition, panel);
    QCOMPARE(blockRunFileName(run, b.conditions[plan[6].condition].name, index),
             "P07_test002_" + safeFileStem(b.conditions[plan[6].condition].name) + "_run07.txt");
    // Each character that is not kept becomes one underscore: the blanks, the slash and the "ß",
    // which is a single character although it takes two bytes in UTF-8. Slash, "ß" and the joint
    // before "run01" give the three underscores in a row.
    QCOMPARE(blockRunFileName(run, QString::fromUtf8("AM 500 Hz/ß"), 1),
             QString("P07_test002_AM_500_Hz___run01.txt"));
    QCOMPARE(interleavingObject({1, 3, 4, 9}),
             (QJsonObject{{"blockTrials", QJsonArray{1, 3, 4, 9}}}));
}

void TestBlock::idAndTexts()
{
    // The id is made of date, time and the number as eight hexadecimal digits. Small numbers are
    // filled up with zeros, 42 being 2a and so "0000002a", which keeps the ids equally long.
    const QDateTime started(QDate(2026, 12, 19), QTime(8, 12, 18));
    QCOMPARE(blockId(started, 0x3f9a2c1e), QString("20261219-081218-3f9a2c1e"));
    QCOMPARE(blockId(started, 42), QString("20261219-081218-0000002a"));
    QCOMPARE(breakText(2, 6), QString("Run 2 of 6 done. Take a break, then press \"I am ready\"."));
    QCOMPARE(runStatusText(BlockRunStatus::Waiting), QString("waiting"));
    QCOMPARE(runStatusText(BlockRunStatus::Interrupted), QString("interrupted"));
}

// Runs the tests without a GUI application, as nothing here opens a window. The include that
// follows brings in the moc output, which is needed because the Q_OBJECT class is declared in a
// .cpp file.
QTEST_GUILESS_MAIN(TestBlock)
#include "tst_block.moc"
