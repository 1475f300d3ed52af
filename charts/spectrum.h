#pragma once

#include <QtGlobal>

// Transform length for a stimulus of nSamples samples: the smallest power of
// two not below it (2^ceil(ln n / ln 2)), and 1 for fewer than two samples.
qint64 transformLength(int nSamples);
