/*
 * Turns noted times into a reaction time and a trial's start; response and cue are used up by one
 * read, the sound's end is not.
 */
#include "responseclock.h"

#include <QDeadlineTimer>
#include <QDebug>

#include <cmath>
#include <utility>

qint64 monotonicNowNs()
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
}

qint64 ResponseClock::takeResponse(qint64 nowNs)
{
    const qint64 at = std::exchange(m_responseNs, -1);
    return at < 0 || at > nowNs ? nowNs : at;
}

double ResponseClock::reactionTimeMs(qint64 answerNs) const
{
    if (m_endNs < 0) {
        qWarning() << "Answer without the sound's end; reaction time 0";
        return 0.0;
    }
    // Rounding comes before the sign test, so an answer 0.4 ms early counts as zero and passes
    // without a warning.
    const double ms = std::round(double(answerNs - m_endNs) / 1e6);
    if (ms < 0) {
        qWarning() << "Answer" << -ms << "ms before the sound's end; reaction time 0";
        return 0.0;
    }
    return ms;
}

qint64 ResponseClock::takeCue(qint64 nowNs)
{
    const qint64 cue = std::exchange(m_cueNs, -1);
    return cue < 0 || nowNs - cue > kStaleNs || cue > nowNs + kStaleNs ? nowNs : cue;
}
