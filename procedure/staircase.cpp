#include "staircase.h"

void resetDeviantStart(int mainParameter, QVector<double> &md, QVector<double> &fd,
                       QVector<double> &cf)
{
    if (mainParameter == 0) {
        md[1] = 0.0;
        fd[1] = 0.05;
        cf[1] = cf[0] * (1 - fd[1]);
    } else if (mainParameter == 1) {
        md[1] = 0.5;
        fd[1] = 0.0;
        cf[1] = cf[0];
    }
}
