#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>

class QThread;

// How far the play position a stream reports runs ahead of what the server
// hands its sink. PulseAudio's position is the frame its sink took, so its
// lead is 0. PipeWire's PulseAudio service takes a stream's data one graph
// cycle (a quantum) before the sink plays it: its position runs one quantum
// ahead, and it reports no latency for that (0 for the sink, the stream and
// the sink input). The quantum is learnt from a silent stream of our own on
// the same sink: its read index moves by whole quanta. The sink's own latency
// (a sound card's buffer) is not part of the lead.

// What a server told about a sink.
struct ServerLead
{
    bool answered = false;    // the server answered in time
    QString server;           // its name, e.g. "PulseAudio (on PipeWire 0.3.65)"
    bool pipewire = false;    // PipeWire's PulseAudio service
    qint64 quantumFrames = 0; // PipeWire: one graph cycle at `rate`; 0: not learnt
    qint64 leadNs = 0;        // the position's lead, in ns
};

// The graph's quantum, in frames, from successive read indices (in frames)
// of a playing stream: the largest step every move is a whole multiple of.
// Where none of 16 frames or more is (a stream resampled to the graph moves
// by 470, 471, …), the smallest move. 0 with fewer than two moves.
qint64 quantumFromReadIndices(const QVector<qint64> &frames);

// Asks the running server about sink `sink` (empty: the default) for a
// stream at `rate` Hz, within about `timeoutMs`; blocks, so it is for a worker
// thread. Never starts a server. `cancel`, when set, ends it early.
ServerLead askServerLead(const QString &sink, int rate, int timeoutMs,
                         const std::atomic<bool> *cancel = nullptr);

// Learns the lead of a sink in the background, one question at a time, and
// keeps the last answer for each sink and rate; the GUI thread never waits
// for the server (except at destruction, for the question's few ms left).
class ServerLeadCache : public QObject
{
    Q_OBJECT

public:
    explicit ServerLeadCache(QObject *parent = nullptr);
    ~ServerLeadCache() override;

    // Asks the server about `sink` at `rate` unless an answer for them is
    // younger than kFreshMs or a question is under way. (PipeWire adapts the
    // quantum to its clients unless it is fixed, so an answer ages.)
    void learn(const QString &sink, int rate);
    // The lead for `sink` at `rate` in ns; 0 when not (yet) known.
    qint64 leadNs(const QString &sink, int rate) const;

    static constexpr int kTimeoutMs = 1500;
    static constexpr int kFreshMs = 60000;

signals:
    // A new answer for `sink` at `rate`.
    void learnt(const QString &sink, int rate, qint64 leadNs);

private:
    void take();

    QThread *m_thread = nullptr;
    std::atomic<bool> m_cancel{false};
    QString m_askedSink;
    int m_askedRate = 0;
    ServerLead m_answer; // written by the worker, read once it finished
    QString m_sink;      // what the kept answer is for
    int m_rate = 0;
    qint64 m_leadNs = 0;
    QElapsedTimer m_age;
};
