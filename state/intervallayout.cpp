/*
 * Keeps the fixed set of trial layouts and converts them to and from JSON. The layout, name and
 * key lists run in parallel, so an index from intervalLayoutIndex fits all three and a new entry
 * must go at the same place in each. Reading accepts only layouts found in that set.
 */
#include "intervallayout.h"

#include <QJsonArray>

QVector<IntervalLayout> intervalLayouts()
{
    return {{4, {2, 3}}, {3, {2, 3}}, {3, {1, 2, 3}}, {2, {1, 2}}};
}

QStringList intervalLayoutNames()
{
    return {QStringLiteral("4, the deviant in 2 or 3"), QStringLiteral("3, the deviant in 2 or 3"),
            QStringLiteral("3, the deviant in any"), QStringLiteral("2, the deviant in either")};
}

QStringList intervalLayoutKeys()
{
    return {QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("3any"), QStringLiteral("2")};
}

int intervalLayoutIndex(const IntervalLayout &layout)
{
    return intervalLayouts().indexOf(layout);
}

double chanceRate(const IntervalLayout &layout)
{
    // Positions {1, 2, 3} give 1/3; the 0.5 for an empty list avoids dividing by zero.
    return layout.positions.isEmpty() ? 0.5 : 1.0 / layout.positions.size();
}

QJsonObject intervalLayoutObject(const IntervalLayout &layout)
{
    QJsonArray positions;
    for (int p : layout.positions)
        positions.append(p);
    return QJsonObject{{"count", layout.count}, {"positions", positions}};
}

bool readIntervalLayout(const QJsonValue &value, IntervalLayout &layout)
{
    const QJsonObject o = value.toObject();
    const QJsonValue count = o.value("count");
    const QJsonValue positions = o.value("positions");
    if (!value.isObject() || !count.isDouble() || !positions.isArray())
        return false;
    IntervalLayout read;
    read.count = count.toInt(-1);
    read.positions.clear();
    for (const QJsonValue &p : positions.toArray()) {
        // A fraction such as 2.5 makes toInt(-1) return -1, which differs from 2.5, so it is
        // refused instead of truncated.
        if (!p.isDouble() || p.toDouble() != double(p.toInt(-1)))
            return false;
        read.positions.append(p.toInt());
    }
    if (intervalLayoutIndex(read) < 0)
        return false;
    // Assigned only after every check has passed, so a false return leaves the caller's layout
    // untouched.
    layout = read;
    return true;
}
