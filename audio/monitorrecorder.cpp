#include "monitorrecorder.h"

#include "pulseconnection.h"
#include "responseclock.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// The connection (loop and context) is used on the main loop's thread only,
// and before it runs or after it stopped.
struct MonitorRecorder::Shared : PulseConnection
{
    mutable QMutex mutex;
    QVector<float> samples; // frames base .. base + size
    qint64 base = 0;
    QVector<RecordedChunk> chunks;
    std::atomic<bool> ready{false};
    std::atomic<bool> failed{false};
    std::atomic<bool> suspended{false}; // the source was seen suspended
    std::atomic<qint64> suspendedNs{0}; // when first (monotonic clock)
    uint32_t sourceIndex = PA_INVALID_INDEX;
    uint32_t sinkIndex = PA_INVALID_INDEX; // whose monitor it is
    // The source as last told.
    pa_source_state_t sourceState = PA_SOURCE_INVALID_STATE;
    int sourceMute = -1;
    pa_cvolume sourceVolume{};
    int sinkMute = -1;
    pa_cvolume sinkVolume{};
    bool sinkLevelChanged = false;
    std::atomic<qint64> frames{0};

    // Used on the main loop's thread only (and before it runs, after it stopped).
    pa_stream *stream = nullptr;
    QByteArray source;
    int rate = 0;
    bool pipeWire = false; // the server is PipeWire's PulseAudio service
};

namespace {
using Shared = MonitorRecorder::Shared;

void append(Shared *s, const float *data, qint64 n)
{
    const qint64 now = monotonicNowNs();
    QMutexLocker lock(&s->mutex);
    const int at = s->samples.size();
    s->samples.resize(at + int(n));
    if (data)
        std::copy(data, data + n, s->samples.begin() + at);
    else
        std::fill(s->samples.begin() + at, s->samples.end(), 0.0f);
    const qint64 end = s->base + s->samples.size();
    s->chunks.append({end, now});
    s->frames = end;
    // Older frames go in one step once twice the kept length is held, so that
    // dropping them costs little per block.
    const qint64 keep = qint64(s->rate) * MonitorRecorder::kKeepSeconds;
    if (s->samples.size() > 2 * keep) {
        const int drop = int(s->samples.size() - keep);
        s->samples.remove(0, drop);
        s->base += drop;
        const auto first =
            std::find_if(s->chunks.begin(), s->chunks.end(),
                         [&](const RecordedChunk &c) { return c.endFrame > s->base; });
        s->chunks.erase(s->chunks.begin(), first);
    }
}

void onRead(pa_stream *stream, size_t, void *userdata)
{
    auto *s = static_cast<Shared *>(userdata);
    while (pa_stream_readable_size(stream) > 0) {
        const void *data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // No data with a size: a hole the server left, which lasted as long.
        append(s, static_cast<const float *>(data), qint64(bytes / sizeof(float)));
        pa_stream_drop(stream);
    }
}

void onStreamState(pa_stream *stream, void *userdata)
{
    auto *s = static_cast<Shared *>(userdata);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        s->ready = true;
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        s->ready = false;
        s->failed = true;
        break;
    default:
        break;
    }
    pa_threaded_mainloop_signal(s->loop, 0);
}

void onSuspended(pa_stream *stream, void *userdata)
{
    auto *s = static_cast<Shared *>(userdata);
    const bool suspended = pa_stream_is_suspended(stream) > 0;
    qDebug() << "The recorded source was" << (suspended ? "suspended" : "resumed");
    if (suspended)
        s->suspendedNs = monotonicNowNs();
    s->suspended = true;
}

// A change of the sink whose monitor is recorded: its volume or mute, which
// the monitor's own info does not show.
void onSinkState(pa_context *, const pa_sink_info *info, int, void *userdata)
{
    auto *s = static_cast<Shared *>(userdata);
    if (!info)
        return;
    if (s->sinkMute >= 0 &&
        (info->mute != s->sinkMute || !pa_cvolume_equal(&info->volume, &s->sinkVolume)))
        s->sinkLevelChanged = true;
    s->sinkMute = info->mute;
    s->sinkVolume = info->volume;
}

// A change of the source, as the server tells it. A suspension on PipeWire
// lasts no longer than the server takes to resume the sink for the streams
// on it (1 ms), often over before the state is asked: a change that leaves
// state, volume and mute of the source and of its sink as they were is
// taken for one.
void onSourceState(pa_context *, const pa_source_info *info, int, void *userdata)
{
    auto *s = static_cast<Shared *>(userdata);
    if (!info)
        return;
    const bool same = info->state == s->sourceState && info->mute == s->sourceMute &&
                      pa_cvolume_equal(&info->volume, &s->sourceVolume) && !s->sinkLevelChanged;
    if ((info->state == PA_SOURCE_SUSPENDED || same) && !s->suspended) {
        qDebug() << "The recorded source" << info->name << "was suspended";
        s->suspendedNs = monotonicNowNs();
        s->suspended = true;
    }
    s->sinkLevelChanged = false;
    s->sourceState = info->state;
    s->sourceMute = info->mute;
    s->sourceVolume = info->volume;
}

// PipeWire tells a record stream nothing when its source is suspended, and
// after it resumed the stream goes on delivering silence; the source's own
// state shows it. The sink's change comes before its monitor's.
void onEvent(pa_context *context, pa_subscription_event_type_t type, uint32_t index, void *userdata)
{
    auto *s = static_cast<Shared *>(userdata);
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE)
        return;
    pa_operation *op = nullptr;
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && index == s->sourceIndex)
        op = pa_context_get_source_info_by_index(context, index, onSourceState, s);
    else if (facility == PA_SUBSCRIPTION_EVENT_SINK && index == s->sinkIndex)
        op = pa_context_get_sink_info_by_index(context, index, onSinkState, s);
    if (op)
        pa_operation_unref(op);
}

void connectStream(Shared *s, const char *name)
{
    const pa_sample_spec format = {PA_SAMPLE_FLOAT32LE, uint32_t(s->rate), 1};
    s->stream = pa_stream_new(s->context, "fdmd playback check", &format, nullptr);
    if (!s->stream) {
        s->failed = true;
        return;
    }
    pa_stream_set_state_callback(s->stream, onStreamState, s);
    pa_stream_set_read_callback(s->stream, onRead, s);
    pa_stream_set_suspended_callback(s->stream, onSuspended, s);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize =
        uint32_t(MonitorRecorder::fragmentFrames(s->rate, s->pipeWire) * qint64(sizeof(float)));
    if (pa_stream_connect_record(s->stream, name, &attr, PA_STREAM_ADJUST_LATENCY) < 0)
        s->failed = true;
}

// The source is looked up first: PipeWire would connect a stream to a source
// that does not exist to another, or leave it waiting.
void onSource(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *s = static_cast<Shared *>(userdata);
    if (info && !s->stream) {
        qDebug() << "The playback check records" << info->name;
        s->sourceIndex = info->index;
        s->sourceState = info->state;
        s->sourceMute = info->mute;
        s->sourceVolume = info->volume;
        s->sinkIndex = info->monitor_of_sink;
        if (pa_operation *op =
                pa_context_get_sink_info_by_index(s->context, s->sinkIndex, onSinkState, s))
            pa_operation_unref(op);
        connectStream(s, info->name);
        pa_context_set_subscribe_callback(s->context, onEvent, s);
        if (pa_operation *op = pa_context_subscribe(
                s->context,
                pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK),
                nullptr, nullptr))
            pa_operation_unref(op);
    } else if (eol != 0 && !s->stream) {
        qWarning() << "The playback check finds no source" << s->source;
        s->failed = true;
    }
}

void onServer(pa_context *context, const pa_server_info *info, void *userdata)
{
    auto *s = static_cast<Shared *>(userdata);
    s->pipeWire = info && info->server_name && std::strstr(info->server_name, "PipeWire");
    if (pa_operation *op =
            pa_context_get_source_info_by_name(context, s->source.constData(), onSource, s))
        pa_operation_unref(op);
    else
        s->failed = true;
}

void onContextState(pa_context *context, void *userdata)
{
    auto *s = static_cast<Shared *>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        s->ready = false;
        s->failed = true;
    }
    if (state != PA_CONTEXT_READY)
        return;
    if (pa_operation *op = pa_context_get_server_info(context, onServer, s))
        pa_operation_unref(op);
    else
        s->failed = true;
}

void shutDown(Shared *s)
{
    s->close([s] {
        if (!s->stream)
            return;
        pa_stream_set_read_callback(s->stream, nullptr, nullptr);
        pa_stream_set_state_callback(s->stream, nullptr, nullptr);
        pa_stream_set_suspended_callback(s->stream, nullptr, nullptr);
        pa_stream_disconnect(s->stream);
        pa_stream_unref(s->stream);
        s->stream = nullptr;
    });
    s->ready = false;
}
} // namespace

MonitorRecorder::MonitorRecorder() = default;

MonitorRecorder::~MonitorRecorder()
{
    stop();
}

QString MonitorRecorder::monitorOf(const QString &sink)
{
    return sink.isEmpty() ? QStringLiteral("@DEFAULT_MONITOR@") : sink + QStringLiteral(".monitor");
}

qint64 MonitorRecorder::fragmentFrames(int rate, bool pipeWire)
{
    const qint64 least = qint64(rate) * kFragmentMs / 1000;
    qint64 frames = 1;
    while (frames < least)
        frames *= 2;
    return pipeWire ? frames : least;
}

bool MonitorRecorder::start(const QString &source, int rate)
{
    stop();
    ++m_starts;
    m_source = source;
    m_rate = rate;
    if (rate <= 0)
        return false;
    auto s = std::make_shared<Shared>();
    s->rate = rate;
    s->source = source.toUtf8();
    if (!s->open("fdmd", onContextState, s.get()))
        return false;
    m_shared = s;
    return true;
}

void MonitorRecorder::stop()
{
    if (!m_shared)
        return;
    shutDown(m_shared.get());
    m_shared.reset();
}

bool MonitorRecorder::recording() const
{
    return m_shared && m_shared->ready && !m_shared->failed;
}

bool MonitorRecorder::failed() const
{
    return m_shared && m_shared->failed;
}

bool MonitorRecorder::sourceWasSuspended() const
{
    return m_shared && m_shared->suspended;
}

qint64 MonitorRecorder::suspendedAtNs() const
{
    return m_shared && m_shared->suspended ? qint64(m_shared->suspendedNs) : 0;
}

qint64 MonitorRecorder::framesRecorded() const
{
    return m_shared ? qint64(m_shared->frames) : 0;
}

qint64 MonitorRecorder::frameAt(qint64 ns) const
{
    if (!m_shared || m_rate <= 0)
        return -1;
    QMutexLocker lock(&m_shared->mutex);
    if (m_shared->chunks.isEmpty())
        return -1;
    // From the last second's arrivals: a stretch the source stood still
    // earlier shifts the frames against the clock.
    const QVector<RecordedChunk> &c = m_shared->chunks;
    double best = 1e300;
    for (int i = c.size() - 1; i >= 0 && c[i].endFrame >= c.last().endFrame - m_rate; --i)
        best = std::min(best, double(c[i].arrivalNs) - double(c[i].endFrame) * 1e9 / m_rate);
    return qint64(std::floor((double(ns) - best) * m_rate / 1e9));
}

Recording MonitorRecorder::snapshot(qint64 from, qint64 to, qint64 chunkSlackFrames,
                                    qint64 chunkLeadFrames) const
{
    Recording r;
    r.rate = m_rate;
    if (!m_shared)
        return r;
    QMutexLocker lock(&m_shared->mutex);
    const Shared &s = *m_shared;
    from = std::max(from, s.base);
    to = std::min(to, s.base + s.samples.size());
    r.firstFrame = from;
    if (to <= from)
        return r;
    r.samples = s.samples.mid(int(from - s.base), int(to - from));
    for (const RecordedChunk &c : s.chunks)
        if (c.endFrame > from - chunkLeadFrames && c.endFrame <= to + chunkSlackFrames)
            r.chunks.append(c);
    return r;
}

Recording MonitorRecorder::arrivals(qint64 from, qint64 to) const
{
    Recording r;
    r.rate = m_rate;
    if (!m_shared)
        return r;
    QMutexLocker lock(&m_shared->mutex);
    r.firstFrame = std::max(from, m_shared->base);
    for (const RecordedChunk &c : m_shared->chunks)
        if (c.endFrame > from && c.endFrame <= to)
            r.chunks.append(c);
    return r;
}
