#include "audiobytes.h"
#include "trialstream.h"

#include <QFile>
#include <QtEndian>
#include <QtTest>

#include <cstring>

// The trial's one stream without a device: where each interval lies, what
// every frame holds, and that silence costs no memory.
class TestTrialStream : public QObject
{
    Q_OBJECT

private:
    // Interval k of a small trial: a few distinct non-zero samples.
    static QVector<TrialInterval> smallTrial(int periodMs, int rate, int count)
    {
        QVector<TrialInterval> ivs;
        for (int k = 0; k < 4; ++k) {
            TrialInterval iv;
            for (int i = 0; i < count; ++i)
                iv.samples << (k + 1) + i / 1000.0;
            iv.count = count;
            iv.onsetFrame = intervalOnsetFrame(k, periodMs, rate);
            ivs << iv;
        }
        return ivs;
    }

    static QVector<float> floats(const QByteArray &bytes)
    {
        QVector<float> v(bytes.size() / 4);
        for (int i = 0; i < v.size(); ++i) {
            const quint32 bits = qFromLittleEndian<quint32>(bytes.constData() + 4 * i);
            std::memcpy(&v[i], &bits, 4);
        }
        return v;
    }

    // Resident memory of this process in bytes.
    static qint64 residentBytes()
    {
        QFile f("/proc/self/statm");
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QList<QByteArray> fields = f.readAll().split(' ');
        return fields.value(1).toLongLong() * 4096;
    }

private slots:
    void onsets_data();
    void onsets();
    void framesAsBuilt();
    void moveFirstOnset_data();
    void moveFirstOnset();
    void readsInAnyPieces();
    void earChannels_data();
    void earChannels();
    void overlappingIntervalsAdd();
    void silenceCostsNoMemory();
};

void TestTrialStream::onsets_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint64>("frame");
    QTest::newRow("defaults, interval 1") << 0 << 1600 << 40000 << qint64(64000);
    QTest::newRow("defaults, interval 4") << 3 << 1600 << 40000 << qint64(256000);
    // 1655 ms at 44100 Hz is 72985.5 frames: each onset is rounded on its own.
    QTest::newRow("half frames, interval 1") << 0 << 1655 << 44100 << qint64(72986);
    QTest::newRow("half frames, interval 2") << 1 << 1655 << 44100 << qint64(145971);
    QTest::newRow("longest period at 192 kHz") << 3 << 70000 << 192000 << qint64(53760000);
    QTest::newRow("no period") << 2 << 0 << 40000 << qint64(0);
    QTest::newRow("no rate") << 2 << 1600 << 0 << qint64(0);
    QTest::newRow("negative interval") << -1 << 1600 << 40000 << qint64(0);
}

void TestTrialStream::onsets()
{
    QFETCH(int, k);
    QFETCH(int, periodMs);
    QFETCH(int, rate);
    QFETCH(qint64, frame);
    QCOMPARE(intervalOnsetFrame(k, periodMs, rate), frame);
}

// Silence of one period, interval 1, silence up to the next period, ...: each
// interval's samples exactly as float32leBytes sends them, zeros elsewhere,
// and zeros for ever after the last one.
// The whole trial moves to a new first onset, its distances kept to the
// frame, only while neither its old nor its new place has been read.
void TestTrialStream::moveFirstOnset_data()
{
    QTest::addColumn<int>("readFirst"); // frames read before the move
    QTest::addColumn<qint64>("to");
    QTest::addColumn<bool>("moved");
    // smallTrial(2, 8000, 10): onsets 16, 32, 48, 64, period 16 frames.
    QTest::newRow("earlier, nothing read") << 0 << qint64(5) << true;
    QTest::newRow("later, nothing read") << 0 << qint64(40) << true;
    QTest::newRow("earlier, up to the new place read") << 5 << qint64(5) << true;
    QTest::newRow("new place already read") << 6 << qint64(5) << false;
    QTest::newRow("old place already read") << 17 << qint64(40) << false;
}

void TestTrialStream::moveFirstOnset()
{
    QFETCH(int, readFirst);
    QFETCH(qint64, to);
    QFETCH(bool, moved);
    const QVector<TrialInterval> ivs = smallTrial(2, 8000, 10);
    TrialStream s(ivs, 1, -1);
    QVERIFY(s.open(QIODevice::ReadOnly));
    const QVector<float> before = floats(s.read(4 * readFirst));
    QCOMPARE(s.canMoveFirstOnset(to), moved);
    QCOMPARE(s.moveFirstOnset(to), moved);
    const qint64 first = moved ? to : 16;
    for (int k = 0; k < 4; ++k)
        QCOMPARE(s.onsetFrame(k), first + 16 * k);
    QCOMPARE(s.endFrame(), first + 48 + 10);
    // Heard as one stream: silence, then each interval at its (new) place.
    QVector<float> heard = before + floats(s.read(4 * (120 - readFirst)));
    QCOMPARE(heard.size(), 120);
    for (int f = 0; f < 120; ++f) {
        const qint64 k = (f - first) / 16, i = (f - first) % 16;
        const float expected =
            f >= first && k < 4 && i < 10 ? float(ivs[int(k)].samples[int(i)]) : 0.0f;
        QVERIFY2(heard[f] == expected, qPrintable(QString("frame %1").arg(f)));
    }
}

void TestTrialStream::framesAsBuilt()
{
    const QVector<TrialInterval> ivs = smallTrial(2, 8000, 10); // period 16 frames
    TrialStream s(ivs, 1, -1);
    QVERIFY(s.open(QIODevice::ReadOnly));
    QCOMPARE(s.endFrame(), qint64(64 + 10));
    const QByteArray bytes = s.read(4 * 100);
    QCOMPARE(bytes.size(), 400);
    QCOMPARE(s.framesRead(), qint64(100));
    QByteArray expected;
    for (int k = 0; k < 4; ++k) {
        expected += QByteArray(4 * 16 - (k == 0 ? 0 : 40), '\0');
        expected += float32leBytes(ivs[k].samples, 10);
    }
    expected += QByteArray(400 - expected.size(), '\0');
    QVERIFY2(bytes == expected, qPrintable("got " + bytes.toHex(' ')));
    QVERIFY(s.bytesAvailable() > 0);
    QCOMPARE(s.read(4000), QByteArray(4000, '\0'));
}

// The output asks for whatever it likes, also split frames: the bytes are
// the same as in one read.
void TestTrialStream::readsInAnyPieces()
{
    const QVector<TrialInterval> ivs = smallTrial(3, 8000, 20);
    TrialStream whole(ivs, 1, -1), pieces(ivs, 1, -1);
    QVERIFY(whole.open(QIODevice::ReadOnly) && pieces.open(QIODevice::ReadOnly));
    const QByteArray all = whole.read(4 * 120);
    QByteArray got;
    const int sizes[] = {1, 7, 13, 4, 64, 3};
    for (int i = 0; got.size() < all.size(); ++i)
        got += pieces.read(std::min<int>(sizes[i % 6], all.size() - got.size()));
    QCOMPARE(got, all);
}

void TestTrialStream::earChannels_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("channel");
    QTest::newRow("mono") << 1 << -1;
    QTest::newRow("left") << 2 << 0;
    QTest::newRow("right") << 2 << 1;
}

// With one ear the other channel holds exact zeros, frame for frame; the
// stimulus channel is the mono stream sample for sample.
void TestTrialStream::earChannels()
{
    QFETCH(int, channels);
    QFETCH(int, channel);
    const QVector<TrialInterval> ivs = smallTrial(2, 8000, 10);
    TrialStream mono(ivs, 1, -1), s(ivs, channels, channel);
    QVERIFY(mono.open(QIODevice::ReadOnly) && s.open(QIODevice::ReadOnly));
    QCOMPARE(s.frameBytes(), 4 * channels);
    const QVector<float> m = floats(mono.read(4 * 80));
    const QVector<float> v = floats(s.read(4 * channels * 80));
    QCOMPARE(v.size(), 80 * channels);
    for (int f = 0; f < 80; ++f) {
        for (int c = 0; c < channels; ++c) {
            const bool carries = channel < 0 || c == channel;
            const float got = v[f * channels + c];
            QVERIFY2(carries ? got == m[f] : (got == 0.0f && !std::signbit(got)),
                     qPrintable(QString("frame %1 channel %2: %3").arg(f).arg(c).arg(got)));
        }
    }
}

// A period shorter than a sound: the intervals overlap and add, as two
// streams would be mixed.
void TestTrialStream::overlappingIntervalsAdd()
{
    TrialInterval a, b;
    a.samples = {0.5, 0.5, 0.5, 0.5};
    a.count = 4;
    a.onsetFrame = 2;
    b.samples = {0.25, 0.25};
    b.count = 2;
    b.onsetFrame = 4;
    TrialStream s({a, b}, 1, -1);
    QVERIFY(s.open(QIODevice::ReadOnly));
    QCOMPARE(floats(s.read(4 * 8)), (QVector<float>{0, 0, 0.5f, 0.5f, 0.75f, 0.75f, 0, 0}));
}

// Four minutes of a 60 s silent interval at 192 kHz, read as an output reads
// (20 ms at a time): the process grows by far less than the 46 MB that one
// such interval's bytes would take.
void TestTrialStream::silenceCostsNoMemory()
{
    const int rate = 192000, periodMs = 60600;
    QVector<TrialInterval> ivs;
    for (int k = 0; k < 4; ++k) {
        TrialInterval iv;
        iv.samples = QVector<double>(rate * 6 / 10, 0.1);
        iv.count = iv.samples.size();
        iv.onsetFrame = intervalOnsetFrame(k, periodMs, rate);
        ivs << iv;
    }
    TrialStream s(ivs, 2, 0);
    QVERIFY(s.open(QIODevice::ReadOnly));
    QByteArray chunk(2 * 4 * rate / 50, '\0');
    s.read(chunk.data(), chunk.size());
    const qint64 before = residentBytes();
    QVERIFY(before > 0);
    double sum = 0;
    while (s.framesRead() < s.endFrame()) {
        QCOMPARE(s.read(chunk.data(), chunk.size()), qint64(chunk.size()));
        sum += reinterpret_cast<const float *>(chunk.constData())[0];
    }
    const qint64 grown = residentBytes() - before;
    QVERIFY2(grown < 2 * 1024 * 1024,
             qPrintable(QString("grew by %1 bytes over %2 frames (limit 2 MB)")
                            .arg(grown)
                            .arg(s.framesRead())));
    QVERIFY(sum > 0);
}

QTEST_GUILESS_MAIN(TestTrialStream)
#include "tst_trialstream.moc"
