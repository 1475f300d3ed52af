#pragma once

#include "data.h"

#include <QJsonObject>
#include <QString>

// The settings of a journal's header in format 1, by Data's member names and
// in its units ("nReversals", "silentInterval" in s, "md" as fractions), into
// `data`. Returns the name of the first key that is missing or wrong, empty
// when all were read; keys added after 0.6.0 may be absent (their defaults).
QString readLegacySettings(const QJsonObject &settings, Data &data);
