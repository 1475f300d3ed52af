#pragma once

#include "data.h"
#include "psychometricfit.h"

#include <QVector>

#include <cmath>

// 120 answers that follow a logistic with its midpoint at -20 dB (10 % of the
// scale) and a slope of 0.5 per dB closely enough for a fit: four at each of
// 30 levels from -30 dB in 0.7 dB steps, correct in the share the function
// gives, spread evenly.
inline QVector<Record> answersFollowingLogistic()
{
    const Logistic l{-20.0, 0.5, 0.0};
    QVector<Record> records;
    for (int i = 0; i < 120; ++i) {
        const double x = -30.0 + (i % 30) * 0.7;
        Record r;
        r.parameterValue = std::pow(10.0, x / 20.0);
        r.stimPosition = 2 + i % 2;
        const bool correct = (i / 30 + 0.5) / 4.0 < l.pCorrect(x);
        r.response = correct ? r.stimPosition : 5 - r.stimPosition;
        r.correctness = correct;
        records.append(r);
    }
    return records;
}
