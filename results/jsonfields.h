#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// Readers of a JSON object's fields that say whether the key held what was
// expected, so that a journal line with a missing or mistyped key is refused
// rather than read as 0. Each leaves `out` alone when it returns false.

bool readDouble(const QJsonObject &o, const char *key, double &out);
// A number without a fraction that fits an int.
bool readInt(const QJsonObject &o, const char *key, int &out);
bool readBool(const QJsonObject &o, const char *key, bool &out);
bool readString(const QJsonObject &o, const char *key, QString &out);
// Exactly size numbers (any size for size < 0, at least one).
bool readDoubles(const QJsonObject &o, const char *key, int size, QVector<double> &out);
bool readInts(const QJsonObject &o, const char *key, QVector<int> &out);
// An index into names.
bool readIndex(const QJsonObject &o, const char *key, const QStringList &names, int &out);
