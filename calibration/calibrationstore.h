#pragma once

#include "outputchoice.h"

#include <QDate>
#include <QString>

#include <optional>

// A sound chain's calibration: the level in dB SPL that a full-scale sine
// gives on one output device and ear, as a sound level meter read it.
struct Calibration
{
    QString device;                  // the device's name (see calibrationDevice)
    Ear ear = Ear::Both;             //
    double dbSplFullScaleSine = 0.0; // dB SPL of a sine peaking at full scale
    double toneHz = 1000.0;          // frequency of the tone it was measured with
    QDate date;                      // day of the measurement
};

// The device a calibration belongs to for an "Output" choice: the name of the
// device the choice resolves to, so that "system default" is calibrated as the
// hardware it is now and a calibration follows that hardware. Empty when the
// choice resolves to no device (the default output is missing).
QString calibrationDevice(const QString &outputChoice);

// The program's calibrations, kept in its settings (a settings file of its
// own, "calibration" of organisation "fdmd", under the user's configuration
// folder), one per device and ear. Every key is spelled here only. A stored
// entry that is not a finite number reads as no calibration.
class CalibrationStore
{
public:
    // The calibration of `device` and `ear`, if one is stored.
    static std::optional<Calibration> find(const QString &device, Ear ear);
    // Stores c, replacing the one of its device and ear.
    static void save(const Calibration &c);
    // Removes the calibration of `device` and `ear`; nothing when there is none.
    static void remove(const QString &device, Ear ear);
};
