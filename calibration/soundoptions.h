#pragma once

#include "data.h"

#include <QGroupBox>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class CalibrationDialog;
class InputComboBox;
class OutputComboBox;
enum class Ear;

// The "Sound" group of the "Options" tab: the output device, the ear, the
// calibration of that chain (with its dialog) and the level the last build
// applied. It also owns the level's unit box: "dB SPL" can be chosen only with
// a calibration of the chosen output and ear, which this group knows; the
// main window places the box beside the panel's "Level" field.
class SoundOptions : public QGroupBox
{
    Q_OBJECT

public:
    explicit SoundOptions(QWidget *parent = nullptr);

    // The rate the calibration tone is played at, asked each time the chain
    // is told to the dialog.
    void setToneRate(std::function<int()> rateHz);

    QString outputChoice() const;
    Ear ear() const;
    // 0 dB FS, 1 dB SPL.
    int levelUnit() const;
    // Shows these choices without the reactions of a changed level unit;
    // output and ear first, since they decide whether dB SPL can be chosen.
    void showChoices(const QString &output, int ear, int levelUnit);

    // The calibration of the chosen output and ear for a carrier (see
    // calibrationFor), with the chain's points; not valid without one. The
    // default is a 1 kHz tone.
    ChainCalibration chosenCalibration(bool noiseCarrier = false, double carrierHz = 1000.0) const;
    // The level field's text in `unit` for `typed`, the level the field
    // shows in the other unit, converted with the chosen calibration for a
    // standard whose RMS is `standardRmsAt0dBFs` before the level is applied,
    // on the carrier last read (data's).
    // Without a calibration or a typed number: the level of the sound as last
    // built (data's), or empty when there is none to show.
    QString levelText(int unit, double typed, double standardRmsAt0dBFs, const Data &data) const;
    // The level in dB FS the last build applied, beside "Level applied".
    void showAppliedLevel(double levelDbFs);

    QLabel *labelOutput = nullptr;
    OutputComboBox *comboBoxOutput = nullptr;
    QLabel *labelEar = nullptr;
    QComboBox *comboBoxEar = nullptr;
    QLabel *labelCalibration = nullptr;
    QPushButton *pushButtonCalibrate = nullptr;
    QLabel *labelCalibrationState = nullptr;
    QLabel *labelLevelApplied = nullptr;
    QLabel *labelLevelDbFs = nullptr;
    QComboBox *comboBoxLevelUnit = nullptr; // beside the panel's "Level" field
    // The check of what was played, and whether a trial not played as built
    // is played again.
    QCheckBox *checkBoxCheckPlayback = nullptr;
    // Through the output's monitor (0) or an input (1), and which input.
    QLabel *labelCheckThrough = nullptr;
    QComboBox *comboBoxCheckThrough = nullptr;
    QLabel *labelCheckInput = nullptr;
    InputComboBox *comboBoxCheckInput = nullptr;
    QCheckBox *checkBoxRepeatNotPlayedAsBuilt = nullptr;
    CalibrationDialog *calibrationDialog = nullptr;

signals:
    // The experimenter chose another level unit.
    void levelUnitChanged(int unit);

private:
    void openCalibrationDialog();
    // "dB SPL" offered only with a calibration; called when the output, the
    // ear or a calibration changes.
    void refreshLevelUnit();
    // The check's rows follow "Check what was played" and "Check through".
    void refreshCheckRows();

    std::function<int()> m_toneRate;
};
