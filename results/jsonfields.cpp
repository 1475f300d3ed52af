/*
 * Typed readers for members of a JSON object. Each returns false when the key is missing or has
 * another JSON type, without converting, so callers can chain them with || and &&. The number
 * readers all build on readDouble or readDoubles.
 */
#include "jsonfields.h"

#include <QJsonArray>
#include <QJsonValue>

bool readDouble(const QJsonObject &o, const char *key, double &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return false;
    out = v.toDouble();
    return true;
}

bool readInt(const QJsonObject &o, const char *key, int &out)
{
    double d = 0.0;
    // JSON has one number type, so whole numbers are told by a round trip: 3.0 passes, 3.5 becomes
    // 3 and fails.
    if (!readDouble(o, key, d) || d != double(int(d)))
        return false;
    out = int(d);
    return true;
}

bool readBool(const QJsonObject &o, const char *key, bool &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isBool())
        return false;
    out = v.toBool();
    return true;
}

bool readString(const QJsonObject &o, const char *key, QString &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool readDoubles(const QJsonObject &o, const char *key, int size, QVector<double> &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray())
        return false;
    const QJsonArray a = v.toArray();
    // A negative size accepts any length but zero.
    if ((size >= 0 && a.size() != size) || a.isEmpty())
        return false;
    // Collected separately so that a bad element leaves out untouched.
    QVector<double> values;
    for (const QJsonValue &x : a) {
        if (!x.isDouble())
            return false;
        values.append(x.toDouble());
    }
    out = values;
    return true;
}

bool readInts(const QJsonObject &o, const char *key, QVector<int> &out)
{
    QVector<double> d;
    if (!readDoubles(o, key, -1, d))
        return false;
    QVector<int> values;
    for (double x : d) {
        if (x != double(int(x)))
            return false;
        values.append(int(x));
    }
    out = values;
    return true;
}

bool readIndex(const QJsonObject &o, const char *key, const QStringList &names, int &out)
{
    // The range test follows the store, so out may hold a refused index.
    return readInt(o, key, out) && out >= 0 && out < names.size();
}
