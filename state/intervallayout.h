#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVector>

// A trial's forced-choice layout: how many intervals it plays (interval k
// starts at (k - 1) x T) and the intervals that may hold the deviant, which
// are also the only ones the listener may answer. The default is four
// intervals with the deviant in 2 or 3.
struct IntervalLayout
{
    int count = 4;
    QVector<int> positions{2, 3}; // ascending, 1..count

    bool operator==(const IntervalLayout &o) const
    {
        return count == o.count && positions == o.positions;
    }
    bool operator!=(const IntervalLayout &o) const { return !(*this == o); }
};

// The layouts offered, in the order of the "Intervals" list; the first is the
// default.
QVector<IntervalLayout> intervalLayouts();

// The list's text of each layout, "4, the deviant in 2 or 3", ...
QStringList intervalLayoutNames();

// Short names of the layouts, in the same order: "4", "3", "3any", "2" (a
// table's column, a simulation's option).
QStringList intervalLayoutKeys();

// The index of `layout` in intervalLayouts(), -1 when it is none of them.
int intervalLayoutIndex(const IntervalLayout &layout);

// The chance of a correct answer by guessing: 1 / the number of positions.
double chanceRate(const IntervalLayout &layout);

// The layout as settings files, descriptions and journals hold it:
// {"count": 4, "positions": [2, 3]}.
QJsonObject intervalLayoutObject(const IntervalLayout &layout);

// Reads such an object; false (layout unchanged) unless it is one of the
// layouts offered.
bool readIntervalLayout(const QJsonValue &value, IntervalLayout &layout);
