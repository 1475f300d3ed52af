/*
 * Keeps calibrations in a settings file, one group per device and ear. find(), save() and remove()
 * each open the settings anew and build the group through groupOf(), so they agree on where an
 * entry lies.
 */
#include "calibrationstore.h"

#include <QSettings>
#include <QUrl>

#include <cmath>

namespace {
const char *const kOrganisation = "fdmd";
const char *const kFile = "calibration";
const char *const kGroup = "calibration";
// Changing this or another key, or the ear names used in the group, would leave stored
// calibrations unfound.
const char *const kDbSpl = "dbSplFullScaleSine";
const char *const kToneHz = "toneHz";
const char *const kDate = "date";

// Device names may hold '/' and other characters that QSettings reads as
// groups or escapes; the group is the percent-encoded name and the ear.
QString groupOf(const QString &device, Ear ear)
{
    // The three-argument arg() replaces all places in one pass. Chained calls would take the "%2"
    // in an encoded name such as "USB%2F1" for a placeholder.
    return QStringLiteral("%1/%2/%3")
        .arg(QLatin1String(kGroup), QString::fromLatin1(QUrl::toPercentEncoding(device)),
             earNames().value(int(ear)));
}
} // namespace

QString calibrationDevice(const QString &outputChoice)
{
    const QAudioDeviceInfo d = outputDevice(outputChoice);
    return d.isNull() ? QString() : d.deviceName();
}

std::optional<Calibration> CalibrationStore::find(const QString &device, Ear ear)
{
    if (device.isEmpty())
        return std::nullopt;
    QSettings s(kOrganisation, kFile);
    s.beginGroup(groupOf(device, ear));
    bool ok = false;
    // A missing key also leaves ok false. The level alone decides whether an entry counts; a
    // missing tone reads as 0 and a missing date as an invalid one.
    const double db = s.value(kDbSpl).toDouble(&ok);
    if (!ok || !std::isfinite(db))
        return std::nullopt;
    Calibration c;
    c.device = device;
    c.ear = ear;
    c.dbSplFullScaleSine = db;
    c.toneHz = s.value(kToneHz).toDouble();
    c.date = QDate::fromString(s.value(kDate).toString(), Qt::ISODate);
    return c;
}

void CalibrationStore::save(const Calibration &c)
{
    QSettings s(kOrganisation, kFile);
    s.beginGroup(groupOf(c.device, c.ear));
    s.setValue(kDbSpl, c.dbSplFullScaleSine);
    s.setValue(kToneHz, c.toneHz);
    s.setValue(kDate, c.date.toString(Qt::ISODate));
    s.endGroup();
    s.sync();
}

void CalibrationStore::remove(const QString &device, Ear ear)
{
    QSettings s(kOrganisation, kFile);
    // Removing a group's name removes the keys beneath it.
    s.remove(groupOf(device, ear));
    s.sync();
}
