#pragma once

#include "responseclock.h" // monotonicNowNs

#include <QtGlobal>

// When an input event happened, in ns on the monotonic clock, from its
// timestamp and the time `nowNs` it is handled. X11, Wayland and the Linux
// input devices stamp events in whole ms of that clock (X11 in 32 bits, so
// compared modulo 2^32); the event lies within that ms, taken at its middle.
// A timestamp more than kMaxEventLagMs before `nowNs`, or after it, is of
// another clock (a synthetic event's count, say) or none: then `nowNs`, the
// earliest the program knows of the event.
qint64 inputEventNs(quint64 timestampMs, qint64 nowNs);
constexpr int kMaxEventLagMs = 1000;
