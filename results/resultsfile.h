#pragma once

#include <QString>

// Results file name: subject code, "_", session type and session number (at
// least three digits, zero-padded, never cut), "_", sound type, "_", main
// parameter, ".txt". Example: "SUB001_test001_noise_modulation depth.txt".
QString resultsFileName(const QString &subCode, const QString &sesType, int sesNum,
                        const QString &soundType, const QString &mainParameter);
