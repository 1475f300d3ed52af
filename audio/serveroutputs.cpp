/*
 * Lists the server's sinks or inputs and turns the sinks into entries for display. Both queries
 * share one routine that runs a main loop on the calling thread, so the callbacks fill a local
 * Query without locking, and the caller blocks until the list is complete, the connection fails or
 * the time is up. Building the entries is separate and asks the server nothing.
 */
#include "serveroutputs.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <pulse/pulseaudio.h>

namespace {
struct Query
{
    QVector<ServerOutput> outputs;
    bool listed = false;
};

void takeSink(pa_context *, const pa_sink_info *info, int eol, void *userdata)
{
    auto *q = static_cast<Query *>(userdata);
    // The closing call has a nonzero eol and carries no entry; only it marks the list as complete.
    if (eol != 0) {
        q->listed = true;
        return;
    }
    if (info)
        q->outputs.append({QString::fromUtf8(info->name),
                           QString::fromUtf8(info->description ? info->description : "")});
}
void takeSource(pa_context *, const pa_source_info *info, int eol, void *userdata)
{
    auto *q = static_cast<Query *>(userdata);
    if (eol != 0) {
        q->listed = true;
        return;
    }
    // A monitor holds its sink's index here, a real input PA_INVALID_INDEX.
    if (info && info->monitor_of_sink == PA_INVALID_INDEX)
        q->outputs.append({QString::fromUtf8(info->name),
                           QString::fromUtf8(info->description ? info->description : "")});
}

bool ask(QVector<ServerOutput> *outputs, int timeoutMs, bool sources);
} // namespace

bool serverOutputs(QVector<ServerOutput> *outputs, int timeoutMs)
{
    return ask(outputs, timeoutMs, false);
}

bool serverInputs(QVector<ServerOutput> *inputs, int timeoutMs)
{
    return ask(inputs, timeoutMs, true);
}

namespace {
bool ask(QVector<ServerOutput> *outputs, int timeoutMs, bool sources)
{
    // Cleared first, so that every failing return below leaves the caller an empty list.
    if (outputs)
        outputs->clear();
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return false;
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "fdmd");
    Query query;
    bool answered = false;
    QElapsedTimer clock;
    clock.start();
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        pa_operation *op = nullptr;
        while (clock.elapsed() < timeoutMs) {
            // Without blocking, so that a server that does not answer cannot
            // hold the list up beyond the timeout.
            while (pa_mainloop_iterate(loop, 0, nullptr) > 0) {
            }
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
                break;
            // Asked once: op stays set after the request, while the state remains ready on later
            // passes.
            if (state == PA_CONTEXT_READY && !op)
                op = sources ? pa_context_get_source_info_list(context, takeSource, &query)
                             : pa_context_get_sink_info_list(context, takeSink, &query);
            if (query.listed) {
                answered = true;
                break;
            }
            QThread::msleep(2);
        }
        if (op)
            pa_operation_unref(op);
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    if (!answered) {
        qDebug() << "serverOutputs: no sound server answered within" << timeoutMs << "ms";
        return false;
    }
    // Copied only after the closing call, so a list cut off by the timeout never reaches the
    // caller.
    if (outputs)
        *outputs = query.outputs;
    return true;
}
} // namespace

QVector<OutputItem> outputItems(const QStringList &qtNames, const QVector<ServerOutput> *server)
{
    QVector<OutputItem> items;
    // Null means no answer; an answer with no sinks gives an empty list instead.
    if (!server) {
        for (const QString &n : qtNames)
            items.append({n, n});
        return items;
    }
    for (const ServerOutput &o : *server) {
        if (!qtNames.contains(o.name))
            continue;
        // Counts the sink itself, so 1 means unique. Two listed sinks "a" and "b", both described
        // as "HDMI", count 2 each and show as "HDMI (a)" and "HDMI (b)"; were "b" missing from
        // Qt's list, "a" would show as plain "HDMI".
        int sharing = 0;
        for (const ServerOutput &p : *server)
            sharing += qtNames.contains(p.name) && p.description == o.description;
        const bool plain = !o.description.isEmpty() && sharing == 1;
        items.append(
            {plain ? o.description
                   : QString("%1 (%2)").arg(
                         o.description.isEmpty() ? QString("output") : o.description, o.name),
             o.name});
    }
    return items;
}
