#pragma once

#include "outputwatch.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>

class TrialStream;

// Plays one trial's TrialStream through one audio output, written to it as
// fast as it has room (its buffer kept full), and follows the output's play
// position: it reports each interval as its first sample is played, the end
// once the last interval's last sample has been played (both as the sink
// gets them: the position less the server's lead), and a device that fails
// on the way. No timer of its own decides when an interval sounds; the poll
// only reads the position, and the feed only keeps the buffer full.
//
// The play position is what the output has read from the stream less what it
// still holds buffered: the frame the server has taken. Where the server
// takes a frame some time before it hands it to its sink (PipeWire: one graph
// cycle, see ServerLead), that lead is added to the position's times. The
// sink's own latency (a sound card's buffer on hardware) comes on top and is
// not known to the program.
class TrialPlayer : public QObject
{
    Q_OBJECT

public:
    explicit TrialPlayer(QObject *parent = nullptr);
    ~TrialPlayer() override;

    // Starts playing `stream` (taken over) from its start on `device` in
    // `format`. A device that refuses is reported through failed(), from the
    // event loop, never from inside this call.
    //
    // With `firstOnsetDueNs` (a time on the monotonic clock, monotonicNowNs())
    // the stream's first interval is moved to the frame that plays then, once
    // the play position tells which one that is and before the output reads
    // it; the others keep their distances to it. A trial due later than its
    // place in the stream says starts as far into it as its due time is from
    // now. When the stream starts too late for that, the trial keeps the
    // place it was made with, which is logged.
    void start(const QAudioDeviceInfo &device, const QAudioFormat &format, TrialStream *stream,
               qint64 firstOnsetDueNs = -1);
    // Stops the sound at once; nothing is reported after this.
    void stop();
    // Lets the output play on (the stream's silence) for `ms`, then stops it
    // and deletes this player; nothing is reported meanwhile. Used after the
    // end, so that closing the output cannot cut what the device still holds.
    void release(int ms);
    // A released player whose `ms` are over closes only once `next` (the
    // next trial's player) has read its first interval, or has stopped.
    // PulseAudio rewinds its sink when a stream closes, and a stream that had
    // just begun to play then reports its position late (by up to a few ms,
    // growing) for the rest of its life: closed in the next trial's first
    // ms, every reading that trial is placed from would be late.
    void closeAfter(TrialPlayer *next);
    // The output has read the first interval: its place in the stream is
    // final.
    bool isPlaced() const { return m_placed; }

    bool isPlaying() const { return m_output != nullptr; }
    // Frames of the stream taken by the server so far (see above). The server
    // reports what it took in steps of several ms; between two reports the
    // position moves on at the sampling rate from the best-timed report (see
    // frameTimeNs), never beyond what was read.
    qint64 playedFrames() const;
    // When frame `frame` of the stream plays (or played), in ns on the
    // monotonic clock, from the play position and the times it was read,
    // plus the server's lead; -1 until the stream has begun to play. The
    // position only ever lags behind the frame the server takes, so the
    // earliest time relative to the position read stands for all.
    qint64 frameTimeNs(qint64 frame) const;
    // How long, in ns, after the server takes a frame its sink gets it (0
    // until known); may be set while the stream plays, as it is learnt.
    void setLeadNs(qint64 ns) { m_leadNs = std::max<qint64>(0, ns); }
    qint64 leadNs() const { return m_leadNs; }
    // Intervals reported so far.
    int intervalsStarted() const { return m_announced; }
    const TrialStream *stream() const { return m_stream; }

    // How long the output may buffer ahead. Enough to ride out a busy event
    // loop; the play position subtracts it, so it adds no delay of its own.
    static constexpr int kBufferMs = 200;
    // How often the play position is read, on average.
    static constexpr int kPollMs = 5;
    // How often the position is read for its time alone (frameTimeNs), until
    // the end: the server moves it in steps some 20 ms apart, and the sooner
    // after a step it is read, the closer its time.
    static constexpr int kClockPollMs = 1;
    // How often the output is given what it has room for: well within its
    // buffer, until the player is closed (a released one plays on).
    static constexpr int kFeedMs = 5;
    // How often a chosen device (not the default) is looked for among the
    // listed outputs while the server does not report on it (OutputWatch):
    // a stream whose device went away may play on elsewhere, or into
    // nothing. Listing takes tens of ms, which the output's buffer rides out.
    static constexpr int kListedMs = 250;
    // A stream whose position stands still this long before its end has
    // failed: the server dropped it. Before its first frame is taken a stream
    // may wait longer: an idle PulseAudio null sink first plays out up to 2 s
    // it had prepared; a stream still waiting after kStartMs never started.
    static constexpr int kStallMs = 500;
    static constexpr int kStartMs = 3000;

signals:
    // Interval `number` (1-based) has started to play; once each, in order.
    void intervalStarted(int number);
    // The last interval's last sample has been played.
    void finished();
    // The output has read the first interval (isPlaced()); once.
    void placed();
    // The device failed before the end: an output error, a stream the server
    // dropped, a device that went away or a stream moved off it, a stream
    // that ran dry once an interval had begun, or one that stands still.
    // Reported once; the sound is stopped by then. Logged as "Audio stopped
    // unexpectedly".
    void failed();

private:
    void poll();
    // Writes to the output as much of the stream as it has room for.
    void feed();
    void fail(const QString &why);
    void ranDry();
    // Closes a released player once its time is over and the next trial's
    // player no longer needs it open.
    void closeIfReleased();
    // Reads the position for frameTimeNs.
    void sampleClock();
    // Moves the first interval to its due frame, as the position's time
    // tells it now, until the output has read it.
    void placeFirstOnset();
    // What the output's counters say: read from the stream less held.
    qint64 reportedFrames() const;

    QPointer<QAudioOutput> m_output;
    QIODevice *m_device = nullptr; // the output's, written to by feed()
    QByteArray m_pending;          // read from the stream, not yet written
    QTimer m_feed;
    QString m_deviceName;        // the device played to, by name
    bool m_watchDefault = false; // it was the system's default output
    QElapsedTimer m_sinceListed; // a chosen device: since it was last looked for
    OutputWatch m_watch;         // the server's reports on the device
    TrialStream *m_stream = nullptr;
    QTimer m_poll;
    QTimer m_clockPoll;
    unsigned m_polls = 0;
    QElapsedTimer m_sinceProgress;
    qint64 m_lastPlayed = -1;    // the last reported position
    QElapsedTimer m_sinceReport; // since it changed
    int m_rate = 0;
    qint64 m_zeroNs = -1; // when frame 0 played: the earliest time less position
    qint64 m_dueNs = -1;  // when the first interval is due; -1 once placed
    qint64 m_leadNs = 0;  // from taken to handed to the sink
    int m_announced = 0;
    int m_taken = 0; // intervals whose first frame the server took
    bool m_finished = false;
    bool m_releasing = false;
    bool m_releaseDue = false; // released, and its time is over
    bool m_placed = false;
    QPointer<TrialPlayer> m_next; // kept open until it has read its first interval
};
