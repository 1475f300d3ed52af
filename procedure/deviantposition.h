#pragma once

#include "intervallayout.h"

#include <QVector>

#include <functional>

// Where a trial's deviant plays, for any interval layout.

// A uniform draw among `layout`'s positions, taking one value of
// `between(min, max)` (a whole number from min to max, both included, the
// run's random source): positions[between(0, n - 1)]. The source draws
// min + r % span, so for the default layout this is the same draw as the
// program's between(2, 3), and seeded runs play the same trials. 0 for a
// layout without positions.
int drawDeviantPosition(const IntervalLayout &layout, const std::function<int(int, int)> &between);

// `count` entries, true only at `position` (1-based); all false when the
// position is outside 1..count.
QVector<bool> deviantSequence(int count, int position);
