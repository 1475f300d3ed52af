/*
 * Feeds made-up device names and server answers to outputItems(), one table row per case, and
 * compares the texts shown and the names kept with the expected lists, order included.
 */
#include "serveroutputs.h"
#include "testmain.h"

#include <QtTest>

// Which devices the "Output" list offers and how it shows them, from Qt's
// list and the sound server's answer; no sound device needed.
class TestOutputList : public QObject
{
    Q_OBJECT
private slots:
    void items_data();
    void items();
};

// The test table stores its cells by metatype, so this vector type has to be declared before
// addColumn and QFETCH use it.
Q_DECLARE_METATYPE(QVector<ServerOutput>)

void TestOutputList::items_data()
{
    QTest::addColumn<QStringList>("qtNames");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QVector<ServerOutput>>("server");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("names");
    const QStringList alsa{"default", "lavrate", "upmix", "pulse"};
    const QString card = "alsa_output.pci-0000_00_1f.3.analog-stereo";
    QTest::newRow("server: its sinks by description, ALSA's plugins dropped")
        << (alsa + QStringList{card, "bluez_sink.headset"}) << true
        << QVector<ServerOutput>{{card, "Built-in Audio Analog Stereo"},
                                 {"bluez_sink.headset", "Headset"}}
        << QStringList{"Built-in Audio Analog Stereo", "Headset"}
        << QStringList{card, "bluez_sink.headset"};
    // Here a and b share "Null Output", so both get their name in brackets; c has an empty
    // description and becomes "output (c)".
    QTest::newRow("a shared or empty description shows the name")
        << QStringList{"a", "b", "c"} << true
        << QVector<ServerOutput>{{"a", "Null Output"}, {"b", "Null Output"}, {"c", ""}}
        << QStringList{"Null Output (a)", "Null Output (b)", "output (c)"}
        << QStringList{"a", "b", "c"};
    // Qt's names lack "gone", so of the server's two sinks only a remains.
    QTest::newRow("a sink Qt does not list is left out")
        << QStringList{"a"} << true << QVector<ServerOutput>{{"gone", "Gone"}, {"a", "Speakers"}}
        << QStringList{"Speakers"} << QStringList{"a"};
    QTest::newRow("no server: Qt's list as it is")
        << alsa << false << QVector<ServerOutput>{} << alsa << alsa;
}

void TestOutputList::items()
{
    QFETCH(QStringList, qtNames);
    QFETCH(bool, answered);
    QFETCH(QVector<ServerOutput>, server);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, names);
    // The last row's empty vector is never passed on: a null pointer stands for a server that did
    // not answer.
    const QVector<OutputItem> items = outputItems(qtNames, answered ? &server : nullptr);
    QStringList shown, kept;
    for (const OutputItem &i : items)
        shown << i.text, kept << i.name;
    // A mismatch returns from the test here, so names are compared only once the texts agree.
    QCOMPARE(shown, texts);
    QCOMPARE(kept, names);
}

FDMD_TEST_MAIN(TestOutputList)
#include "tst_outputlist.moc"
