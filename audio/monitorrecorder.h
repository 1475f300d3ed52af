#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <atomic>
#include <memory>

// One block of frames as the recording received it: the frames recorded
// once it had arrived, and when it arrived on the monotonic clock
// (monotonicNowNs). Arrivals only ever lag behind the capture, so the earliest
// arrival relative to its frames tells when a frame was recorded.
struct RecordedChunk
{
    qint64 endFrame = 0;
    qint64 arrivalNs = 0;
};

// A stretch of a recording: `samples` hold frames firstFrame, firstFrame + 1,
// ... (float32 mono, as the server delivered them; a hole it reported as
// zeros), `chunks` the arrivals that fall inside it (and some way around it).
struct Recording
{
    int rate = 0;
    qint64 firstFrame = 0;
    QVector<float> samples;
    QVector<RecordedChunk> chunks;
    qint64 endFrame() const { return firstFrame + samples.size(); }
};

// Records a source of the sound server (a sink's monitor, or an input) with
// libpulse, on a thread of its own (a threaded main loop), at one rate in
// float32 mono, and keeps the last kKeepSeconds of it for snapshots. The
// fragment asked for is at least kFragmentMs long: short enough for the check
// to follow the trials, long enough that the server's cycle stays as the
// trials' output alone would have it (PipeWire shortens its quantum to the
// shortest latency any client asks for). Nothing here blocks the caller on
// the server: start() returns at once and the stream becomes ready later.
class MonitorRecorder
{
public:
    MonitorRecorder();
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder &) = delete;
    MonitorRecorder &operator=(const MonitorRecorder &) = delete;

    // The monitor of sink `sink` ("<sink>.monitor"); for an empty name the
    // default sink's monitor.
    static QString monitorOf(const QString &sink);

    // Starts recording `source` at `rate` Hz; false when no server could be
    // asked at all. Whether it records shows in recording().
    bool start(const QString &source, int rate);
    void stop();
    // The stream is connected and delivering.
    bool recording() const;
    // The stream failed (no such source, the server went away).
    bool failed() const;
    // The source was suspended since start(): on PipeWire a stream that
    // recorded it before hears only silence after it resumed.
    bool sourceWasSuspended() const;
    // When it was first seen suspended (monotonic clock); 0 when it was not.
    qint64 suspendedAtNs() const;
    QString source() const { return m_source; }
    int rate() const { return m_rate; }

    // Frames received so far and when the last block of them arrived.
    qint64 framesRecorded() const;
    // The frame the source recorded at `ns` (monotonic clock), from the
    // arrivals so far; -1 before any.
    qint64 frameAt(qint64 ns) const;
    // Frames [from, to) as far as they are kept and received, with their
    // arrivals (and those up to `chunkSlackFrames` beyond, which time the
    // last frames, and `chunkLeadFrames` before, which help time the first).
    Recording snapshot(qint64 from, qint64 to, qint64 chunkSlackFrames,
                       qint64 chunkLeadFrames = 0) const;
    // The arrivals of the blocks ending in (from, to], without their samples.
    Recording arrivals(qint64 from, qint64 to) const;
    // How many times start() was called: frames count from 0 again at each.
    int starts() const { return m_starts; }

    static constexpr int kFragmentMs = 40;
    // The fragment in frames: kFragmentMs, and on PipeWire the power of two
    // at or above it. PipeWire's quanta are powers of two, and it hands a
    // record stream its frames a fragment at a time, so each block then ends
    // where a cycle ends and its arrival times the cycle (1600 frames at
    // 40000 Hz ended with a cycle of 512 only every 16th block, and their
    // floor lay 0.1 ms above the one of 5-ms blocks). On PulseAudio 2048
    // frames left the onsets 15 ms early against parec's now and then.
    static qint64 fragmentFrames(int rate, bool pipeWire);
    static constexpr int kKeepSeconds = 30;

    struct Shared; // what the server's thread writes and the caller reads

private:
    std::shared_ptr<Shared> m_shared;
    QString m_source;
    int m_rate = 0;
    int m_starts = 0;
};
