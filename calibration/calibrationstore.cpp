/*
 * Keeps calibration points in a QSettings file, one group per device and ear. Reads go through
 * points(), which decides order, duplicates and which entries count; find(), findNoise() and
 * chain() only pick from or reshape its list. save() and removePoint() load that list, change it
 * in memory and have writeAll() replace the whole group. No state outlives a call: each access
 * opens its own QSettings.
 */
#include "calibrationstore.h"

#include <QSettings>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {
const char *const kOrganisation = "fdmd";
const char *const kFile = "calibration";
const char *const kGroup = "calibration";
const char *const kDbSpl = "dbSplFullScaleSine";
const char *const kToneHz = "toneHz";
const char *const kDate = "date";
const char *const kTones = "tones";
const char *const kNoise = "noise";

// Device names may hold '/' and other characters that QSettings reads as
// groups or escapes; the group is the percent-encoded name and the ear.
QString groupOf(const QString &device, Ear ear)
{
    // The arguments go into one arg() call, which fills the placeholders in a single pass. Chained
    // calls would take the "%2F" of an encoded '/' for placeholder 2. A device "a/b" gives
    // "calibration/a%2Fb/" followed by the ear's name.
    return QStringLiteral("%1/%2/%3")
        .arg(QLatin1String(kGroup), QString::fromLatin1(QUrl::toPercentEncoding(device)),
             earNames().value(int(ear)));
}

bool sameTone(double a, double b)
{
    // The tolerance is relative, since a frequency may come back from text slightly altered: at
    // 1000 Hz it is 0.000001 Hz, so 1000 and 1000.001 are different tones.
    return std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b));
}

// The point at the settings' current group, if its level is a finite number.
std::optional<Calibration> readPoint(QSettings &s, const QString &device, Ear ear, bool noise)
{
    bool ok = false;
    const double db = s.value(kDbSpl).toDouble(&ok);
    // A missing key also ends here, because converting an invalid QVariant clears `ok`.
    if (!ok || !std::isfinite(db))
        return std::nullopt;
    Calibration c;
    c.device = device;
    c.ear = ear;
    c.dbSplFullScaleSine = db;
    c.noise = noise;
    c.toneHz = noise ? 0.0 : s.value(kToneHz).toDouble();
    c.date = QDate::fromString(s.value(kDate).toString(), Qt::ISODate);
    // A tone without a frequency key reads as 0 and is dropped; the noise is exempt because it
    // stores none.
    if (!noise && !(c.toneHz > 0.0 && std::isfinite(c.toneHz)))
        return std::nullopt;
    return c;
}

void writePoint(QSettings &s, const Calibration &c)
{
    s.setValue(kDbSpl, c.dbSplFullScaleSine);
    if (!c.noise)
        s.setValue(kToneHz, c.toneHz);
    s.setValue(kDate, c.date.toString(Qt::ISODate));
}

// The group written anew from `points`: the tones as an array, the noise in a
// group of its own. A group of the one-point form is thereby converted.
void writeAll(const QString &device, Ear ear, const QVector<Calibration> &points)
{
    QSettings s(kOrganisation, kFile);
    // Removing the group first gets rid of array entries beyond the new count, a deleted noise
    // point and the keys of the one-point form, which would otherwise be read again.
    s.remove(groupOf(device, ear));
    if (points.isEmpty()) {
        s.sync();
        return;
    }
    s.beginGroup(groupOf(device, ear));
    int n = 0;
    s.beginWriteArray(kTones);
    for (const Calibration &c : points)
        if (!c.noise) {
            // `n` counts tones only, so the array has no gaps wherever the noise stands in
            // `points`. The index must be set before the point's keys are written.
            s.setArrayIndex(n++);
            writePoint(s, c);
        }
    s.endArray();
    for (const Calibration &c : points)
        if (c.noise) {
            s.beginGroup(kNoise);
            writePoint(s, c);
            s.endGroup();
        }
    s.endGroup();
    s.sync();
}
} // namespace

QString calibrationDevice(const QString &outputChoice)
{
    const QAudioDeviceInfo d = outputDevice(outputChoice);
    return d.isNull() ? QString() : d.deviceName();
}

QVector<Calibration> CalibrationStore::points(const QString &device, Ear ear)
{
    QVector<Calibration> out;
    if (device.isEmpty())
        return out;
    QSettings s(kOrganisation, kFile);
    s.beginGroup(groupOf(device, ear));
    // The first point at a frequency wins. The array is read before the one-point keys, so an
    // array entry hides an older single point of the same tone.
    const auto add = [&out](const std::optional<Calibration> &c) {
        if (!c)
            return;
        for (const Calibration &o : out)
            if (!o.noise && sameTone(o.toneHz, c->toneHz))
                return;
        out.append(*c);
    };
    const int n = s.beginReadArray(kTones);
    for (int i = 0; i < n; ++i) {
        s.setArrayIndex(i);
        add(readPoint(s, device, ear, false));
    }
    s.endArray();
    // The one-point form: the keys directly in the group.
    add(readPoint(s, device, ear, false));
    std::sort(out.begin(), out.end(),
              [](const Calibration &a, const Calibration &b) { return a.toneHz < b.toneHz; });
    // Read after the sort on purpose: its toneHz of 0 would otherwise put the noise ahead of the
    // tones.
    s.beginGroup(kNoise);
    if (const std::optional<Calibration> noise = readPoint(s, device, ear, true))
        out.append(*noise);
    s.endGroup();
    return out;
}

std::optional<Calibration> CalibrationStore::find(const QString &device, Ear ear, double toneHz)
{
    for (const Calibration &c : points(device, ear))
        if (!c.noise && sameTone(c.toneHz, toneHz))
            return c;
    return std::nullopt;
}

std::optional<Calibration> CalibrationStore::findNoise(const QString &device, Ear ear)
{
    for (const Calibration &c : points(device, ear))
        if (c.noise)
            return c;
    return std::nullopt;
}

ChainCalibration CalibrationStore::chain(const QString &device, Ear ear)
{
    ChainCalibration chain;
    chain.device = device;
    chain.ear = earNames().value(int(ear));
    for (const Calibration &c : points(device, ear)) {
        CalibrationPoint p;
        p.toneHz = c.noise ? 0.0 : c.toneHz;
        p.dbSplFullScaleSine = c.dbSplFullScaleSine;
        p.date = c.date.toString(Qt::ISODate);
        if (c.noise)
            chain.chainNoise = p;
        else
            chain.chainTones.append(p);
    }
    return chain;
}

void CalibrationStore::save(const Calibration &c)
{
    QVector<Calibration> all = points(c.device, c.ear);
    // With 500 Hz, 1000 Hz and noise stored, saving 1000 Hz drops only the old 1000 Hz point. The
    // new one may go at the end, since points() sorts on reading.
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&c](const Calibration &o) {
                                 return o.noise == c.noise &&
                                        (c.noise || sameTone(o.toneHz, c.toneHz));
                             }),
              all.end());
    all.append(c);
    writeAll(c.device, c.ear, all);
}

void CalibrationStore::removePoint(const Calibration &which)
{
    QVector<Calibration> all = points(which.device, which.ear);
    const int before = all.size();
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&which](const Calibration &o) {
                                 return o.noise == which.noise &&
                                        (which.noise || sameTone(o.toneHz, which.toneHz));
                             }),
              all.end());
    // Without a match the store isn't touched, so a one-point group also stays in its old form.
    if (all.size() != before)
        writeAll(which.device, which.ear, all);
}

void CalibrationStore::remove(const QString &device, Ear ear)
{
    QSettings s(kOrganisation, kFile);
    s.remove(groupOf(device, ear));
    s.sync();
}
