/*
 * Sets up and tears down a context whose callbacks run on the loop's own thread. Setup needs no
 * lock because that thread starts last; teardown takes the lock, since the thread is running by
 * then.
 */
#include "pulseconnection.h"

bool PulseConnection::open(const char *name, pa_context_notify_cb_t onState, void *userdata)
{
    loop = pa_threaded_mainloop_new();
    if (!loop)
        return false;
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), name);
    if (context) {
        pa_context_set_state_callback(context, onState, userdata);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
            pa_threaded_mainloop_start(loop) >= 0)
            return true;
        pa_context_unref(context);
        context = nullptr;
    }
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
    return false;
}

void PulseConnection::close(const std::function<void()> &underLock)
{
    if (!loop)
        return;
    pa_threaded_mainloop_lock(loop);
    if (underLock)
        underLock();
    if (context) {
        // Cleared before the disconnect, which changes the state and would otherwise call back
        // into the owner.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    // Released before the stop, which waits for the loop's thread, and that thread needs the lock
    // to finish.
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
}
