#pragma once

#include "data.h"
#include "outputchoice.h"

#include <QDate>
#include <QString>
#include <QVector>

#include <optional>

// One measured point of a sound chain's calibration: the level in dB SPL that
// a full-scale sine gives on one output device and ear, as a sound level meter
// read it with a tone of `toneHz`, or with the noise (a noise whose RMS is a
// full-scale sine's gives that level).
struct Calibration
{
    QString device;                  // the device's name (see calibrationDevice)
    Ear ear = Ear::Both;             //
    double dbSplFullScaleSine = 0.0; // dB SPL of a sine peaking at full scale
    double toneHz = 1000.0;          // frequency of the tone it was measured with
    QDate date;                      // day of the measurement
    bool noise = false;              // measured with the noise (toneHz then unused)
};

// The device a calibration belongs to for an "Output" choice: the name of the
// device the choice resolves to, so that "system default" is calibrated as the
// hardware it is now and a calibration follows that hardware. Empty when the
// choice resolves to no device (the default output is missing).
QString calibrationDevice(const QString &outputChoice);

// The program's calibrations, kept in its settings (a settings file of its
// own, "calibration" of organisation "fdmd", under the user's configuration
// folder): per device and ear, one point per tone frequency and one made with
// the noise. A store written before several points were kept (one tone per
// device and ear) reads as that tone's point. Every key is spelled here only.
// A stored entry that is not a finite number reads as no point.
class CalibrationStore
{
public:
    // Every point of `device` and `ear`: the tones by frequency, then the noise.
    static QVector<Calibration> points(const QString &device, Ear ear);
    // The tone point of `device` and `ear` at `toneHz`, if one is stored.
    static std::optional<Calibration> find(const QString &device, Ear ear, double toneHz = 1000.0);
    // The noise point of `device` and `ear`, if one is stored.
    static std::optional<Calibration> findNoise(const QString &device, Ear ear);
    // The points of `device` and `ear` as a chain to choose a carrier's
    // calibration from (calibrationFor); `device` and `ear` named.
    static ChainCalibration chain(const QString &device, Ear ear);
    // Stores c, replacing the point of its device and ear at its tone's
    // frequency (or its noise point).
    static void save(const Calibration &c);
    // Removes the point of `device` and `ear` that `which` names (its tone's
    // frequency, or the noise); nothing when there is none.
    static void removePoint(const Calibration &which);
    // Removes every point of `device` and `ear`.
    static void remove(const QString &device, Ear ear);
};
