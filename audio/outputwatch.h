#pragma once

#include <QString>

#include <memory>

// Follows one output (a sink of the sound server) for a trial, from the
// server's own reports, on a thread of libpulse's (a threaded main loop): it
// tells when the server removes the sink, or moves a stream this process
// plays on it to another sink. PulseAudio moves the streams of a sink that
// goes away to the default sink, where they play on unnoticed by the stream's
// own state; PipeWire moves them, or lets them play into nothing.
//
// Nothing here blocks the caller on the server: start() returns at once, and
// the sink is followed once the server has named it (following()). Any
// stream of this process on the sink counts, so a stream moved off it by hand
// (a mixer) is reported too.
class OutputWatch
{
public:
    OutputWatch();
    ~OutputWatch();
    OutputWatch(const OutputWatch &) = delete;
    OutputWatch &operator=(const OutputWatch &) = delete;

    // Starts following the sink named `sink`; false when no server could be
    // asked at all.
    bool start(const QString &sink);
    void stop();
    // The server has named the sink and reports on it: what lost() says can
    // be relied on. False without a server, or for a name it has no sink of
    // (a device of another sound system).
    bool following() const;
    // Why the output is lost, as the server told it; empty while it is not.
    QString lost() const;

    struct Shared; // what the server's thread writes and the caller reads

private:
    std::shared_ptr<Shared> m_shared;
};
