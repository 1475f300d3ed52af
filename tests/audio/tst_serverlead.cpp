#include "serverlead.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// How far a server's play position runs ahead of its sink: the quantum from
// a stream's read indices, a server that does not answer, and what the
// running server (PulseAudio, or PipeWire at the quantum scripts/test holds
// it at) tells about testsink.
class TestServerLead : public QObject
{
    Q_OBJECT
private slots:
    void quantum_data();
    void quantum();
    void noServerFallsBack();
    void runningServer();
};

void TestServerLead::quantum_data()
{
    QTest::addColumn<QVector<qint64>>("frames");
    QTest::addColumn<qint64>("quantum");
    QTest::newRow("one cycle between reads") << QVector<qint64>{512, 1024, 1536, 2048} << 512LL;
    QTest::newRow("reads that missed cycles") << QVector<qint64>{0, 1024, 2560, 3072} << 512LL;
    QTest::newRow("a read of the same cycle twice")
        << QVector<qint64>{256, 1280, 1280, 2304} << 1024LL;
    QTest::newRow("resampled: no common step, the smallest move")
        << QVector<qint64>{0, 470, 941, 1411, 2352} << 470LL;
    QTest::newRow("one read: nothing to tell") << QVector<qint64>{4096} << 0LL;
    QTest::newRow("no move: nothing to tell") << QVector<qint64>{4096, 4096} << 0LL;
}

void TestServerLead::quantum()
{
    QFETCH(QVector<qint64>, frames);
    QFETCH(qint64, quantum);
    QCOMPARE(quantumFromReadIndices(frames), quantum);
}

// No server at the address: no answer, within the time allowed, and no lead.
void TestServerLead::noServerFallsBack()
{
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/fdmd-no-server");
    QElapsedTimer clock;
    clock.start();
    const ServerLead lead = askServerLead("testsink", 40000, 500);
    const qint64 ms = clock.elapsed();
    if (saved.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
    QVERIFY(!lead.answered);
    QCOMPARE(lead.leadNs, 0LL);
    QVERIFY2(ms < 3000, qPrintable(QString("took %1 ms for a timeout of 500 ms").arg(ms)));
}

// PulseAudio: no lead. PipeWire: the quantum the graph is held at
// (clock.force-quantum), as frames and as time at 40000 Hz.
void TestServerLead::runningServer()
{
    const ServerLead lead = askServerLead("testsink", 40000, 3000);
    QVERIFY2(lead.answered, "no sound server answered");
    if (!lead.pipewire) {
        QVERIFY2(lead.server.contains("pulseaudio", Qt::CaseInsensitive), qPrintable(lead.server));
        QCOMPARE(lead.leadNs, 0LL);
        return;
    }
    QProcess meta;
    meta.start("pw-metadata", {"-n", "settings", "0", "clock.force-quantum"});
    QVERIFY(meta.waitForFinished(5000));
    const QRegularExpressionMatch m =
        QRegularExpression("value:'(\\d+)'").match(QString::fromUtf8(meta.readAllStandardOutput()));
    QVERIFY2(m.hasMatch(), "the graph's quantum is not held (clock.force-quantum)");
    const qint64 forced = m.captured(1).toLongLong();
    QCOMPARE(lead.quantumFrames, forced);
    QCOMPARE(lead.leadNs, forced * 1000000000LL / 40000);
}

QTEST_GUILESS_MAIN(TestServerLead)
#include "tst_serverlead.moc"
