#pragma once

#include <pulse/pulseaudio.h>

#include <functional>

// A libpulse context on a threaded main loop of its own: the server's
// replies and events are handled on that loop's thread, so that nothing
// waits for the server on the caller's. Used by the program's own clients of
// the sound server beside Qt's output (the recording of what was played, the
// watch on the output).
struct PulseConnection
{
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;

    // Connects a context called `name`, `onState` told of its states (with
    // `userdata`) on the loop's thread; false, with nothing left open, when
    // no server could be asked at all.
    bool open(const char *name, pa_context_notify_cb_t onState, void *userdata);
    // Disconnects and frees both, once `underLock` (what to drop first, a
    // stream) has run under the loop's lock; nothing when not open.
    void close(const std::function<void()> &underLock = {});
};
