/*
 * Measures how far a stream's reported position runs ahead on a PipeWire server by playing silence
 * to the sink and watching the steps in which its read index moves. askServerLead() turns a
 * PulseAudio main loop on the calling thread and first asks the server's name: one without
 * "PipeWire" ends the question with a lead of 0, else a probe stream gathers read indices through
 * callbacks. ServerLeadCache puts that call on a worker thread and takes the answer over once the
 * thread has finished, so m_answer is written and read in turn.
 */
#include "serverlead.h"

#include "trialplayer.h"

#include <QDebug>
#include <QThread>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

// Takes the greatest common divisor of the forward moves; a repeat or a step back is skipped.
// Indices 1024, 2048 and 4096 move by 1024 and 2048 and give 1024. Moves of 470 and 471 share only
// 1, which is under 16, so the smallest, 470, is returned.
qint64 quantumFromReadIndices(const QVector<qint64> &frames)
{
    qint64 step = 0;
    qint64 smallest = 0;
    for (int i = 1; i < frames.size(); ++i) {
        const qint64 d = frames[i] - frames[i - 1];
        if (d <= 0)
            continue;
        step = std::gcd(step, d);
        smallest = smallest == 0 ? d : std::min(smallest, d);
    }
    return step >= 16 ? step : smallest;
}

namespace {
// Reads of the probe's read index wanted: a dozen cycles, some 0.15 s at
// PipeWire's usual quanta.
constexpr int kReadings = 12;

// Filled by the callbacks below, which run inside pa_mainloop_iterate() on the asking thread, so
// it needs no lock. It must outlive the stream and the context, which hold its address.
struct Probe
{
    int rate = 0;
    QString server;
    bool serverKnown = false;
    QVector<qint64> readIndices; // distinct, in frames
    bool timingPending = false;
    std::vector<char> zeros;
};

void takeServer(pa_context *, const pa_server_info *info, void *userdata)
{
    auto *p = static_cast<Probe *>(userdata);
    p->server = QString::fromUtf8(info && info->server_name ? info->server_name : "");
    p->serverKnown = true;
}

// Meets the server's request with silence, in pieces no longer than the zeros kept. With no free
// callback pa_stream_write() copies the data, so one buffer serves every write.
void feed(pa_stream *s, size_t bytes, void *userdata)
{
    auto *p = static_cast<Probe *>(userdata);
    while (bytes > 0) {
        const size_t n = std::min(bytes, p->zeros.size());
        pa_stream_write(s, p->zeros.data(), n, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= n;
    }
}

void takeTiming(pa_stream *s, int success, void *userdata)
{
    auto *p = static_cast<Probe *>(userdata);
    p->timingPending = false;
    const pa_timing_info *t = success ? pa_stream_get_timing_info(s) : nullptr;
    if (!t || !t->playing || t->read_index <= 0)
        return;
    // The index counts bytes and the probe is mono float, so 4096 bytes are 1024 frames. Several
    // polls can fall within one graph cycle and read the same index; only a changed one is kept.
    const qint64 frames = t->read_index / qint64(sizeof(float));
    if (p->readIndices.isEmpty() || frames != p->readIndices.last())
        p->readIndices.append(frames);
}
} // namespace

ServerLead askServerLead(const QString &sink, int rate, int timeoutMs,
                         const std::atomic<bool> *cancel)
{
    ServerLead lead;
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop || rate <= 0)
        return lead;
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "fdmd");
    Probe probe;
    probe.rate = rate;
    probe.zeros.assign(size_t(rate) * sizeof(float) / 10, 0);
    pa_stream *stream = nullptr;
    bool done = false;
    QElapsedTimer clock;
    clock.start();
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        bool askedServer = false;
        while (!done && clock.elapsed() < timeoutMs && !(cancel && *cancel)) {
            // Without blocking, so that a server that does not answer cannot
            // hold the worker beyond the timeout.
            while (pa_mainloop_iterate(loop, 0, nullptr) > 0) {
            }
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
                break;
            if (state == PA_CONTEXT_READY && !askedServer) {
                askedServer = true;
                if (pa_operation *op = pa_context_get_server_info(context, takeServer, &probe))
                    pa_operation_unref(op);
            }
            if (probe.serverKnown && !probe.server.contains("PipeWire")) {
                lead.answered = true; // PulseAudio: the position is what the sink took
                done = true;
                break;
            }
            if (probe.serverKnown && !stream) {
                // As the trials' output asks for it (a buffer of kBufferMs), so
                // that the probe asks the graph for no shorter cycle than they.
                const pa_sample_spec format = {PA_SAMPLE_FLOAT32LE, uint32_t(rate), 1};
                stream = pa_stream_new(context, "fdmd latency probe", &format, nullptr);
                if (!stream)
                    break;
                pa_buffer_attr attr;
                attr.maxlength = uint32_t(-1);
                attr.tlength =
                    uint32_t(qint64(rate) * sizeof(float) * TrialPlayer::kBufferMs / 1000);
                attr.prebuf = uint32_t(-1);
                attr.minreq = uint32_t(-1);
                attr.fragsize = uint32_t(-1);
                pa_stream_set_write_callback(stream, feed, &probe);
                const QByteArray name = sink.toUtf8();
                if (pa_stream_connect_playback(stream, sink.isEmpty() ? nullptr : name.constData(),
                                               &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
                    break;
            }
            if (stream && pa_stream_get_state(stream) == PA_STREAM_FAILED)
                break;
            if (stream && pa_stream_get_state(stream) == PA_STREAM_READY && !probe.timingPending) {
                // The first moves may be the start-up's; the rest are whole cycles.
                if (probe.readIndices.size() >= kReadings + 2) {
                    // Fourteen distinct readings are in; mid(2) below leaves twelve of them, hence
                    // eleven moves.
                    lead.answered = true;
                    done = true;
                    break;
                }
                // The reply comes in a later pa_mainloop_iterate(), so setting the flag after the
                // request cannot undo the callback's reset.
                if (pa_operation *op = pa_stream_update_timing_info(stream, takeTiming, &probe)) {
                    probe.timingPending = true;
                    pa_operation_unref(op);
                }
            }
            QThread::msleep(2);
        }
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    lead.server = probe.server;
    lead.pipewire = probe.server.contains("PipeWire");
    if (lead.answered && lead.pipewire) {
        lead.quantumFrames = quantumFromReadIndices(probe.readIndices.mid(2));
        // 1024 frames at 48000 Hz give 21333333 ns, about 21.3 ms.
        lead.leadNs = qint64(std::llround(double(lead.quantumFrames) * 1e9 / rate));
    }
    return lead;
}

ServerLeadCache::ServerLeadCache(QObject *parent)
    : QObject(parent)
{}

ServerLeadCache::~ServerLeadCache()
{
    if (!m_thread)
        return;
    // The worker uses members of this object, so it must end before they go; the flag lets it
    // leave at its loop's next turn instead of at the timeout.
    m_cancel = true;
    m_thread->wait();
    delete m_thread;
}

void ServerLeadCache::learn(const QString &sink, int rate)
{
    if (m_thread)
        return;
    // An unanswered question starts m_age too, so a silent server is asked about the same sink and
    // rate again only after kFreshMs.
    if (sink == m_sink && rate == m_rate && m_age.isValid() && m_age.elapsed() < kFreshMs)
        return;
    m_askedSink = sink;
    m_askedRate = rate;
    m_cancel = false;
    m_thread = QThread::create(
        [this, sink, rate] { m_answer = askServerLead(sink, rate, kTimeoutMs, &m_cancel); });
    // The signal comes from the worker, but take() runs in this object's thread, after the
    // worker's last write to m_answer.
    connect(m_thread, &QThread::finished, this, &ServerLeadCache::take);
    m_thread->start();
}

qint64 ServerLeadCache::leadNs(const QString &sink, int rate) const
{
    // One answer is held at a time; for another sink or rate the 0 looks the same as a known lead
    // of 0.
    return sink == m_sink && rate == m_rate ? m_leadNs : 0;
}

void ServerLeadCache::take()
{
    if (!m_thread)
        return;
    m_thread->deleteLater();
    // Cleared before learnt is emitted, so that a receiver may call learn() at once.
    m_thread = nullptr;
    const ServerLead a = m_answer;
    m_sink = m_askedSink;
    m_rate = m_askedRate;
    m_age.start();
    if (!a.answered) {
        m_leadNs = 0;
        qWarning() << "The sound server told nothing of its latency for" << m_sink << "within"
                   << kTimeoutMs << "ms; times are those of the frame it took";
    } else if (a.pipewire && a.quantumFrames <= 0) {
        m_leadNs = 0;
        qWarning() << a.server << "played the latency probe too briefly to tell its quantum for"
                   << m_sink << "; times are those of the frame it took";
    } else {
        m_leadNs = a.leadNs;
        qDebug() << a.server << "for" << (m_sink.isEmpty() ? QString("the default") : m_sink)
                 << "at" << m_rate << "Hz: the play position leads by" << a.quantumFrames
                 << "frames," << m_leadNs / 1e6 << "ms";
    }
    emit learnt(m_sink, m_rate, m_leadNs);
}
