/*
 * Picks the interval in which a trial's deviant sounds and turns that 1-based position into flags
 * per interval; count 3 and position 2 give false, true, false.
 */
#include "deviantposition.h"

#include <algorithm>

int drawDeviantPosition(const IntervalLayout &layout, const std::function<int(int, int)> &between)
{
    const int n = layout.positions.size();
    if (n == 0)
        return 0;
    return layout.positions.value(between(0, n - 1), layout.positions.first());
}

QVector<bool> deviantSequence(int count, int position)
{
    QVector<bool> sequence(std::max(count, 0), false);
    if (position >= 1 && position <= sequence.size())
        sequence[position - 1] = true;
    return sequence;
}
