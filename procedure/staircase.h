#pragma once

#include <QVector>

// Start values of the deviant for a run: mainParameter 0 (frequency
// discrimination) starts 5 % below the standard carrier with no modulation,
// 1 (modulation detection) at 50 % depth on the standard's carrier. Other
// values leave the vectors alone. Index 1 of each vector is the deviant.
void resetDeviantStart(int mainParameter, QVector<double> &md, QVector<double> &fd,
                       QVector<double> &cf);
