/*
 * Follows one PulseAudio sink over its own connection and keeps the first reason why this
 * process's sound no longer reaches it. Once the context is ready, the state callback subscribes
 * to events and then asks for the sink by name; the answer stores its index and asks for the sink
 * inputs already present. Later events either report the sink's removal or lead to a query of one
 * sink input, whose sink is compared with the followed one. Callers read only the atomic flag, and
 * the reason under the mutex.
 */
#include "outputwatch.h"

#include "pulseconnection.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <pulse/pulseaudio.h>

#include <atomic>
#include <unistd.h>

// The connection (loop and context) is used on the main loop's thread only,
// and before it runs or after it stopped.
struct OutputWatch::Shared : PulseConnection
{
    std::atomic<bool> following{false};
    mutable QMutex mutex;
    QString lost; // under mutex

    // Used on the main loop's thread only (and before it runs, after it stopped).
    QByteArray sink;
    uint32_t sinkIndex = PA_INVALID_INDEX;
    QSet<uint32_t> streams; // this process's sink inputs seen on the sink
    QByteArray pid;
};

namespace {
using Shared = OutputWatch::Shared;

void setLost(Shared *s, const QString &why)
{
    QMutexLocker lock(&s->mutex);
    if (s->lost.isEmpty())
        s->lost = why;
}

void onSinkInput(pa_context *, const pa_sink_input_info *info, int eol, void *userdata)
{
    auto *s = static_cast<Shared *>(userdata);
    // Until onSink() has stored the index there is nothing to compare with, so earlier answers are
    // dropped; the list it asks for afterwards brings those streams back.
    if (eol != 0 || !info || s->sinkIndex == PA_INVALID_INDEX)
        return;
    const char *pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    if (!pid || s->pid != pid)
        return;
    // A move counts only for a stream already seen here. With sink 3 followed, stream 12 seen on 3
    // and then on 5 is reported; stream 14, first seen on 5, is not.
    if (info->sink == s->sinkIndex)
        s->streams.insert(info->index);
    else if (s->streams.contains(info->index))
        setLost(s, QString("the server moved the stream from %1 to sink #%2")
                       .arg(QString::fromUtf8(s->sink))
                       .arg(info->sink));
}

void onEvent(pa_context *context, pa_subscription_event_type_t type, uint32_t index, void *userdata)
{
    auto *s = static_cast<Shared *>(userdata);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_REMOVE &&
        index == s->sinkIndex && index != PA_INVALID_INDEX) {
        setLost(s, QString("the server removed the device %1").arg(QString::fromUtf8(s->sink)));
        return;
    }
    if (facility != PA_SUBSCRIPTION_EVENT_SINK_INPUT)
        return;
    if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
        s->streams.remove(index);
        return;
    }
    // The event carries only an index, so the stream's sink has to be asked for. Dropping the
    // operation's reference does not cancel the request.
    if (pa_operation *op = pa_context_get_sink_input_info(context, index, onSinkInput, s))
        pa_operation_unref(op);
}

void onSink(pa_context *context, const pa_sink_info *info, int eol, void *userdata)
{
    auto *s = static_cast<Shared *>(userdata);
    if (eol != 0 || !info)
        return; // no such sink: not followed
    s->sinkIndex = info->index;
    // Subscribed before this was asked, so no move since goes unseen; the
    // streams already there are learnt from the list.
    if (pa_operation *op = pa_context_get_sink_input_info_list(context, onSinkInput, s))
        pa_operation_unref(op);
    s->following = true;
}

void onContextState(pa_context *context, void *userdata)
{
    auto *s = static_cast<Shared *>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        // A connection that fails before the sink was named loses nothing: following() simply
        // stays false.
        if (s->following)
            setLost(s, "the connection to the sound server ended");
        return;
    }
    if (state != PA_CONTEXT_READY)
        return;
    pa_context_set_subscribe_callback(context, onEvent, s);
    if (pa_operation *op = pa_context_subscribe(
            context,
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT),
            nullptr, nullptr))
        pa_operation_unref(op);
    if (pa_operation *op =
            pa_context_get_sink_info_by_name(context, s->sink.constData(), onSink, s))
        pa_operation_unref(op);
}

void shutDown(Shared *s)
{
    // Closed first, since onSink() could set the flag again while the loop still runs.
    s->close();
    s->following = false;
}
} // namespace

OutputWatch::OutputWatch() = default;

OutputWatch::~OutputWatch()
{
    stop();
}

bool OutputWatch::start(const QString &sink)
{
    stop();
    auto s = std::make_shared<Shared>();
    s->sink = sink.toUtf8();
    s->pid = QByteArray::number(qint64(getpid()));
    // The callbacks get a bare pointer that keeps nothing alive, so Shared has to outlive the
    // connection; stop() therefore closes it before letting go of m_shared.
    if (!s->open("fdmd output watch", onContextState, s.get()))
        return false;
    m_shared = s;
    return true;
}

void OutputWatch::stop()
{
    if (!m_shared)
        return;
    shutDown(m_shared.get());
    m_shared.reset();
}

bool OutputWatch::following() const
{
    return m_shared && m_shared->following;
}

QString OutputWatch::lost() const
{
    if (!m_shared)
        return QString();
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->lost;
}
