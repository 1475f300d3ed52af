/*
 * Converts an input event's millisecond timestamp to monotonic nanoseconds, falling back to the
 * handling time when the stamp is implausible.
 */
#include "eventtime.h"

#include <algorithm>

qint64 inputEventNs(quint64 timestampMs, qint64 nowNs)
{
    if (nowNs < 0)
        return nowNs;
    const qint64 nowMs = nowNs / 1000000;
    const quint32 lagMs = quint32(quint64(nowMs) - timestampMs);
    if (lagMs > quint32(kMaxEventLagMs))
        return nowNs;
    // Never later than now: at 5000.2 ms, a stamp of 5000 gives 5000.5, cut to 5000.2.
    return std::min(nowNs, (nowMs - qint64(lagMs)) * 1000000 + 500000);
}
