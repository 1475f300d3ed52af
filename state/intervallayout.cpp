#include "intervallayout.h"

QVector<IntervalLayout> intervalLayouts()
{
    return {{4, {2, 3}}, {3, {2, 3}}, {3, {1, 2, 3}}, {2, {1, 2}}};
}

QStringList intervalLayoutNames()
{
    return {QStringLiteral("4, the deviant in 2 or 3"), QStringLiteral("3, the deviant in 2 or 3"),
            QStringLiteral("3, the deviant in any"), QStringLiteral("2, the deviant in either")};
}

int intervalLayoutIndex(const IntervalLayout &layout)
{
    return intervalLayouts().indexOf(layout);
}

double chanceRate(const IntervalLayout &layout)
{
    return layout.positions.isEmpty() ? 0.5 : 1.0 / layout.positions.size();
}
