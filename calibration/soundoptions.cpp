/*
 * Builds the sound settings' widgets and keeps the unit box, the calibration text and the dialog
 * in step with the chosen output and ear. A change of output or ear, or a calibration saved or
 * cleared in the dialog, leads to refreshLevelUnit(), which reads the chain from the store again;
 * no calibration is cached here. A changed unit is passed on as levelUnitChanged(), and
 * levelText() supplies the converted number for the level field. setToneRate() has to be called
 * before the dialog can be told its chain.
 */
#include "soundoptions.h"

#include "calibrationchoice.h"
#include "calibrationdialog.h"
#include "calibrationstore.h"
#include "level.h"
#include "outputchoice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>

#include <cmath>

namespace {
const char *const kNoCalibrationTip =
    "dB SPL needs a calibration of the chosen output and ear: \"Calibrate…\" on the Options tab.";

// One point as before several were kept; several by their tones.
QString calibrationStateText(const ChainCalibration &chain)
{
    const int n = chain.chainTones.size() + (chain.chainNoise.valid() ? 1 : 0);
    if (n == 0)
        return "none for this output and ear";
    if (n == 1) {
        // With one point in total and no valid noise, chainTones holds exactly one entry, so index
        // 0 exists.
        const double db = chain.chainNoise.valid() ? chain.chainNoise.dbSplFullScaleSine
                                                   : chain.chainTones[0].dbSplFullScaleSine;
        return QString("%1 dB SPL for a full-scale sine%2")
            .arg(QString::number(db, 'f', 1),
                 chain.chainNoise.valid() ? QString(" (noise)") : QString());
    }
    // Two or more points from here on. Tones at 500 and 1000 Hz with a noise give "3 points: tones
    // at 500, 1000 Hz; noise"; the levels are left out.
    QStringList tones;
    for (const CalibrationPoint &p : chain.chainTones)
        tones << QString::number(p.toneHz, 'g', 6);
    QStringList parts;
    if (!tones.isEmpty())
        parts << QString("tones at %1 Hz").arg(tones.join(", "));
    if (chain.chainNoise.valid())
        parts << "noise";
    return QString("%1 points: %2").arg(n).arg(parts.join("; "));
}
} // namespace

SoundOptions::SoundOptions(QWidget *parent)
    : QGroupBox("Sound", parent)
    , labelOutput(new QLabel("Output"))
    , comboBoxOutput(new OutputComboBox)
    , labelEar(new QLabel("Ear"))
    , comboBoxEar(new QComboBox)
    , labelCalibration(new QLabel("Calibration"))
    , pushButtonCalibrate(new QPushButton("Calibrate…"))
    , labelCalibrationState(new QLabel)
    , labelLevelApplied(new QLabel("Level applied"))
    , labelLevelDbFs(new QLabel)
    , comboBoxLevelUnit(new QComboBox)
    , checkBoxCheckPlayback(new QCheckBox("Check what was played"))
    , labelCheckThrough(new QLabel("Check through"))
    , comboBoxCheckThrough(new QComboBox)
    , labelCheckInput(new QLabel("Input"))
    , comboBoxCheckInput(new InputComboBox)
    , checkBoxRepeatNotPlayedAsBuilt(new QCheckBox("Repeat trials not played as built"))
{
    checkBoxCheckPlayback->setObjectName("checkBoxCheckPlayback");
    // The check's starting values come from a default-constructed Data, so its defaults are set in
    // one place.
    checkBoxCheckPlayback->setChecked(Data().checkPlayback);
    checkBoxCheckPlayback->setToolTip(
        "Records the output's monitor while a run plays and checks every trial: each interval "
        "whole, at its time and level");
    comboBoxCheckThrough->setObjectName("comboBoxCheckThrough");
    comboBoxCheckThrough->addItems(Data().checkSources);
    comboBoxCheckThrough->setCurrentIndex(Data().checkThrough);
    comboBoxCheckThrough->setToolTip(
        "Through an input: a cable from the card's output to its input; the check then also "
        "measures the card's latency");
    comboBoxCheckInput->setObjectName("comboBoxCheckInput");
    checkBoxRepeatNotPlayedAsBuilt->setObjectName("checkBoxRepeatNotPlayedAsBuilt");
    checkBoxRepeatNotPlayedAsBuilt->setChecked(Data().repeatNotPlayedAsBuilt);
    comboBoxEar->addItems(earNames());
    comboBoxOutput->setObjectName("comboBoxOutput");
    comboBoxEar->setObjectName("comboBoxEar");
    comboBoxLevelUnit->setObjectName("comboBoxLevelUnit");
    // The order matters: levelUnit(), refreshLevelUnit() and levelText() all take index 1 as dB
    // SPL.
    comboBoxLevelUnit->addItems({"dB FS", "dB SPL"});
    labelCalibrationState->setWordWrap(true);

    auto *g = new QGridLayout(this);
    g->addWidget(labelOutput, 0, 0);
    g->addWidget(comboBoxOutput, 0, 1, 1, 2);
    g->addWidget(labelEar, 1, 0);
    g->addWidget(comboBoxEar, 1, 1, 1, 2);
    g->addWidget(labelCalibration, 2, 0);
    g->addWidget(pushButtonCalibrate, 2, 1);
    g->addWidget(labelCalibrationState, 2, 2);
    g->addWidget(labelLevelApplied, 3, 0);
    g->addWidget(labelLevelDbFs, 3, 1, 1, 2);
    g->addWidget(checkBoxCheckPlayback, 4, 0, 1, 3);
    g->addWidget(labelCheckThrough, 5, 0);
    g->addWidget(comboBoxCheckThrough, 5, 1, 1, 2);
    g->addWidget(labelCheckInput, 6, 0);
    g->addWidget(comboBoxCheckInput, 6, 1, 1, 2);
    g->addWidget(checkBoxRepeatNotPlayedAsBuilt, 7, 0, 1, 3);
    connect(checkBoxCheckPlayback, &QCheckBox::toggled, this, &SoundOptions::refreshCheckRows);
    connect(comboBoxCheckThrough, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SoundOptions::refreshCheckRows);
    // The boxes got their starting values before the connections were made, so the enabled states
    // have to be set once by hand.
    refreshCheckRows();
    // Owned here until the panel's layout takes it.
    comboBoxLevelUnit->setParent(this);

    connect(pushButtonCalibrate, &QPushButton::clicked, this, &SoundOptions::openCalibrationDialog);
    connect(comboBoxLevelUnit, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SoundOptions::levelUnitChanged);
    connect(comboBoxOutput, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SoundOptions::refreshLevelUnit);
    connect(comboBoxEar, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SoundOptions::refreshLevelUnit);
    refreshLevelUnit();
}

void SoundOptions::refreshCheckRows()
{
    const bool on = checkBoxCheckPlayback->isChecked();
    comboBoxCheckThrough->setEnabled(on);
    checkBoxRepeatNotPlayedAsBuilt->setEnabled(on);
    // The input box needs both conditions: the check switched on, and its source at index 1, an
    // input rather than the output's monitor.
    comboBoxCheckInput->setEnabled(on && comboBoxCheckThrough->currentIndex() == 1);
}

void SoundOptions::setToneRate(std::function<int()> rateHz)
{
    m_toneRate = std::move(rateHz);
}

QString SoundOptions::outputChoice() const
{
    return comboBoxOutput->choice();
}

Ear SoundOptions::ear() const
{
    // An empty box has index -1, which becomes 0 here. The cast relies on earNames() listing the
    // ears in the order of the enum's values.
    return Ear(std::max(comboBoxEar->currentIndex(), 0));
}

int SoundOptions::levelUnit() const
{
    return comboBoxLevelUnit->currentIndex() == 1 ? 1 : 0;
}

void SoundOptions::showChoices(const QString &output, int ear, int levelUnit)
{
    // Only the unit box is blocked. The output and ear boxes still emit, so refreshLevelUnit()
    // runs for the new chain; if it falls back to dB FS on the way, levelUnitChanged() stays
    // silent.
    const QSignalBlocker block(comboBoxLevelUnit);
    comboBoxOutput->setChoice(output);
    comboBoxEar->setCurrentIndex(ear);
    comboBoxLevelUnit->setCurrentIndex(levelUnit);
}

ChainCalibration SoundOptions::chosenCalibration(bool noiseCarrier, double carrierHz) const
{
    // When the output resolves to no device, its name is empty and the store returns a chain
    // without points.
    return calibrationFor(
        CalibrationStore::chain(calibrationDevice(comboBoxOutput->choice()), ear()), noiseCarrier,
        carrierHz);
}

void SoundOptions::openCalibrationDialog()
{
    // The dialog is made on first use and kept, so the connection inside this branch is made only
    // once.
    if (!calibrationDialog) {
        calibrationDialog = new CalibrationDialog(this);
        connect(calibrationDialog, &CalibrationDialog::calibrationChanged, this,
                &SoundOptions::refreshLevelUnit);
    }
    refreshLevelUnit(); // tells the dialog the chain
    calibrationDialog->open();
}

void SoundOptions::refreshLevelUnit()
{
    // Called with the defaults, a 1 kHz tone. The unit is offered on measured(), whereas
    // levelText() requires valid() for the actual carrier.
    const ChainCalibration chain = chosenCalibration();
    const bool measured = chain.measured();
    // The box's own model is a QStandardItemModel, whose items can be disabled singly; the checks
    // cover another model or a missing second item.
    auto *model = qobject_cast<QStandardItemModel *>(comboBoxLevelUnit->model());
    if (model && model->item(1)) {
        model->item(1)->setEnabled(measured);
        model->item(1)->setToolTip(measured ? QString() : QString(kNoCalibrationTip));
    }
    comboBoxLevelUnit->setToolTip(measured ? QString() : QString(kNoCalibrationTip));
    labelCalibrationState->setText(calibrationStateText(chain));
    // When the calibration is gone, a chosen dB SPL can't stand. Setting index 0 emits
    // levelUnitChanged(0), unless showChoices() has blocked the box.
    if (!measured && comboBoxLevelUnit->currentIndex() == 1)
        comboBoxLevelUnit->setCurrentIndex(0);
    // The rate is asked for anew on each refresh, so the dialog gets the current one.
    if (calibrationDialog && m_toneRate)
        calibrationDialog->setChain(comboBoxOutput->choice(), ear(), m_toneRate());
}

QString SoundOptions::levelText(int unit, double typed, double standardRmsAt0dBFs,
                                const Data &data) const
{
    const ChainCalibration c = chosenCalibration(data.soundType == 1, data.cf.value(0));
    // `unit` is the unit wanted and `typed` is in the other one. A standard with an RMS of 0 is
    // excluded because its logarithm has no finite value.
    const bool convertible = c.valid() && standardRmsAt0dBFs > 0.0 && std::isfinite(typed);
    // dB SPL of the standard at 0 dB FS on this chain.
    const double splAt0dBFs =
        convertible
            ? c.dbSplFullScaleSine + 20.0 * std::log10(standardRmsAt0dBFs / kFullScaleSineRms)
            : std::nan("");
    // The last build's level stands unless the conversion below replaces it; if it isn't finite,
    // the text is empty.
    double level = unit == 1 ? data.levelDbSpl : data.levelDbFs;
    if (convertible)
        level = unit == 1 ? typed + splAt0dBFs : typed - splAt0dBFs;
    return std::isfinite(level) ? QString::number(level, 'f', 2) : QString();
}

void SoundOptions::showAppliedLevel(double levelDbFs)
{
    // A sound of zero amplitude has a level of minus infinity, which is shown as a word.
    labelLevelDbFs->setText(std::isfinite(levelDbFs)
                                ? QString("%1 dB FS").arg(QString::number(levelDbFs, 'f', 2))
                                : QString("silence"));
}
