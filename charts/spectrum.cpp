#include "spectrum.h"

#include <cmath>

qint64 transformLength(int nSamples)
{
    if (nSamples < 2)
        return 1;
    return qint64(std::pow(2.0, std::ceil(std::log(double(nSamples)) / 0.6931471805599453)));
}
