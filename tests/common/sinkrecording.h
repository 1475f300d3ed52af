#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <cstring>

// Records what the null sink "testsink" plays, through its monitor, exactly as
// the device received it (float32 mono at 40000 Hz). Every chunk's arrival is
// stamped on `clock` so sample positions can be related to program time.
class SinkRecorder
{
public:
    static constexpr int kRate = 40000;

    SinkRecorder() = default;
    SinkRecorder(const SinkRecorder &) = delete;
    SinkRecorder &operator=(const SinkRecorder &) = delete;
    // A test that fails returns with parec still running: QProcess's own
    // destructor would then deliver its last output to take(), after the
    // members below it are gone.
    ~SinkRecorder()
    {
        QObject::disconnect(&m_proc, nullptr, nullptr, nullptr);
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(1000);
        }
    }

    struct Chunk
    {
        qint64 endSample; // samples recorded once this chunk arrived
        qint64 arrivalNs; // on the clock passed to start()
    };

    // Starts parec and waits (up to 5 s) until the first samples arrive. By
    // default from testsink's monitor in mono; `channels` 2 records both of a
    // two-channel sink, interleaved.
    bool start(const QElapsedTimer &clock, const QString &source = "testsink.monitor",
               int channels = 1)
    {
        m_clock = &clock;
        m_channels = channels;
        QObject::connect(&m_proc, &QProcess::readyReadStandardOutput, [this] { take(); });
        m_proc.start("parec",
                     {"-d", source, "--format=float32le", "--rate=40000",
                      "--channels=" + QString::number(channels), "--latency-msec=5", "--raw"});
        if (!m_proc.waitForStarted(5000))
            return false;
        QElapsedTimer wait;
        wait.start();
        while (m_bytes.isEmpty() && wait.elapsed() < 5000)
            m_proc.waitForReadyRead(100);
        return !m_bytes.isEmpty();
    }

    // Stops recording and returns every sample received.
    QVector<float> stop()
    {
        take();
        m_proc.terminate();
        m_proc.waitForFinished(3000);
        if (m_proc.state() != QProcess::NotRunning)
            m_proc.kill(), m_proc.waitForFinished(1000);
        QVector<float> out(m_bytes.size() / 4);
        for (int i = 0; i < out.size(); ++i) {
            const quint32 bits = qFromLittleEndian<quint32>(m_bytes.constData() + 4 * i);
            std::memcpy(&out[i], &bits, 4);
        }
        return out;
    }

    const QVector<Chunk> &chunks() const { return m_chunks; }

    // Program time (ns on the clock) at which sample `pos` was recorded, from
    // the earliest arrival relative to its position (arrivals only lag).
    double sampleTimeNs(qint64 pos) const
    {
        double best = 1e300;
        for (const Chunk &c : m_chunks)
            best = std::min(best, double(c.arrivalNs) - double(c.endSample) * 1e9 / kRate);
        return best + double(pos) * 1e9 / kRate;
    }

    // The same from the chunks that arrived within `windowSamples` after
    // `pos` only: a block the recording lost earlier shifts the count of
    // samples, and with it every later position, but not this time.
    double sampleTimeNearNs(qint64 pos, qint64 windowSamples = kRate) const
    {
        double best = 1e300;
        for (const Chunk &c : m_chunks)
            if (c.endSample >= pos && c.endSample <= pos + windowSamples)
                best = std::min(best, double(c.arrivalNs) - double(c.endSample) * 1e9 / kRate);
        return best < 1e299 ? best + double(pos) * 1e9 / kRate : sampleTimeNs(pos);
    }

private:
    void take()
    {
        const QByteArray b = m_proc.readAllStandardOutput();
        if (b.isEmpty())
            return;
        m_bytes += b;
        m_chunks.append({m_bytes.size() / (4 * m_channels), m_clock ? m_clock->nsecsElapsed() : 0});
    }

    QProcess m_proc;
    QByteArray m_bytes;
    QVector<Chunk> m_chunks;
    const QElapsedTimer *m_clock = nullptr;
    int m_channels = 1;
};

// Sounds found in a recording: each is a run of non-zero samples (test stimuli
// never hold an exact zero) preceded by at least `minGap` zeros.
struct Sound
{
    int onset = 0;  // first non-zero sample
    int length = 0; // up to the last non-zero sample before the next gap
};

inline QVector<Sound> findSounds(const QVector<float> &rec, int minGap)
{
    QVector<Sound> sounds;
    int zeros = minGap;
    for (int i = 0; i < rec.size(); ++i) {
        if (rec[i] != 0.0f) {
            if (zeros >= minGap)
                sounds.append({i, 0});
            zeros = 0;
            sounds.last().length = i - sounds.last().onset + 1;
        } else {
            ++zeros;
        }
    }
    return sounds;
}
