#pragma once

#include <QtGlobal>

// The monotonic clock (QElapsedTimer's, QDeadlineTimer's), in ns: the one
// clock the sound's play position, the input events and the due times are
// timed on.
qint64 monotonicNowNs();

// The times a trial is measured by, all in ns on the monotonic clock: when
// the listener last responded ("I am ready" or an answer, the input event's
// own time), when the trial's sound ended (its last sample played), and from
// these the reaction time and when the next trial's first interval is due.
class ResponseClock
{
public:
    // The listener's next response happened at `ns`.
    void noteResponse(qint64 ns) { m_responseNs = ns; }
    // The noted response's time, or `nowNs` when none was noted; forgets it.
    qint64 takeResponse(qint64 nowNs);

    // The trial's last sample played at `ns`; -1 forgets it.
    void setSoundEnd(qint64 ns) { m_endNs = ns; }
    // The sound's end noted is `deltaNs` off (a lead learnt late); no end
    // noted stays none.
    void moveSoundEnd(qint64 deltaNs)
    {
        if (m_endNs >= 0)
            m_endNs += deltaNs;
    }
    // Whole ms from the sound's end to `answerNs`, rounded; 0 (and logged)
    // for an answer before the end or without an end.
    double reactionTimeMs(qint64 answerNs) const;

    // The next trial counts from `ns` (the response, plus what comes between
    // it and the trial, such as the feedback).
    void setCue(qint64 ns) { m_cueNs = ns; }
    // The cue set for the trial starting at `nowNs`, or `nowNs` when none was
    // set or it is stale (from another run); forgets it.
    qint64 takeCue(qint64 nowNs);
    // A cue older than this at the trial's start is not its own.
    static constexpr qint64 kStaleNs = 1000000000;

private:
    qint64 m_responseNs = -1;
    qint64 m_endNs = -1;
    qint64 m_cueNs = -1;
};
