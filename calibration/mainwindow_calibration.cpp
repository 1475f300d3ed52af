/*
 * Connects the panel's sound and level rows with the stored calibrations. A change of output, ear
 * or stored calibration leads to refreshLevelUnit(), which looks the calibration up again, allows
 * or bars the dB SPL unit and passes the chain to the dialog if it exists. A change of unit leads
 * to levelUnitChanged(), which rewrites the level field for the sound as last built.
 * setupCalibrationRows() has to run first, because the other methods use the widgets it creates.
 */
#include "mainwindow.h"

#include "audiobytes.h"
#include "calibrationdialog.h"
#include "calibrationstore.h"
#include "level.h"
#include "outputchoice.h"
#include "panelcheck.h"
#include "toolkit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

#include <cmath>

namespace {
const char *const kNoCalibrationTip =
    "dB SPL needs a calibration of the chosen output and ear: \"Calibrate…\" on the Options tab.";
} // namespace

// The grid layouts and the output and ear boxes must exist before this runs, as it adds to the
// former and connects to the latter.
void MainWindow::setupCalibrationRows()
{
    labelCalibration = new QLabel("Calibration");
    pushButtonCalibrate = new QPushButton("Calibrate…");
    labelCalibrationState = new QLabel;
    labelLevelApplied = new QLabel("Level applied");
    labelLevelDbFs = new QLabel;
    comboBoxLevelUnit = new QComboBox;
    comboBoxLevelUnit->setObjectName("comboBoxLevelUnit");
    // The order matters: the other methods take index 0 as dB FS and index 1 as dB SPL. Filling
    // the box before it is connected keeps levelUnitChanged() from running during setup.
    comboBoxLevelUnit->addItems({"dB FS", "dB SPL"});
    labelCalibrationState->setWordWrap(true);

    gridLayoutSound->addWidget(labelCalibration, 2, 0);
    gridLayoutSound->addWidget(pushButtonCalibrate, 2, 1);
    gridLayoutSound->addWidget(labelCalibrationState, 2, 2);
    gridLayoutSound->addWidget(labelLevelApplied, 3, 0);
    gridLayoutSound->addWidget(labelLevelDbFs, 3, 1, 1, 2);
    gridLayoutParameters->addWidget(comboBoxLevelUnit, 20, 2);

    connect(pushButtonCalibrate, &QPushButton::clicked, this, &MainWindow::openCalibrationDialog);
    connect(comboBoxLevelUnit, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWindow::levelUnitChanged);
    connect(comboBoxOutput, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWindow::refreshLevelUnit);
    connect(comboBoxEar, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWindow::refreshLevelUnit);
    // The signals report changes only, so the first state has to be set by hand.
    refreshLevelUnit();
    showAppliedLevel();
}

// Copies the stored entry into the form the panel uses, with ear and date as text. With nothing
// stored the result stays default-constructed; callers test valid() before using its level.
ChainCalibration MainWindow::chosenCalibration() const
{
    ChainCalibration out;
    // currentIndex() is -1 when nothing is selected; that is taken as the first ear.
    const Ear ear = Ear(std::max(comboBoxEar->currentIndex(), 0));
    const std::optional<Calibration> c =
        CalibrationStore::find(calibrationDevice(comboBoxOutput->choice()), ear);
    if (!c)
        return out;
    out.device = c->device;
    out.ear = earNames().value(int(c->ear));
    out.dbSplFullScaleSine = c->dbSplFullScaleSine;
    out.toneHz = c->toneHz;
    out.date = c->date.toString(Qt::ISODate);
    return out;
}

void MainWindow::openCalibrationDialog()
{
    // Created on first use and then kept, so its fields hold their text between openings and the
    // signal is connected just once.
    if (!calibrationDialog) {
        calibrationDialog = new CalibrationDialog(this);
        connect(calibrationDialog, &CalibrationDialog::calibrationChanged, this,
                &MainWindow::refreshLevelUnit);
    }
    refreshLevelUnit(); // tells the dialog the chain
    // open() returns at once, unlike exec(), so the panel's code goes on running while the dialog
    // is shown.
    calibrationDialog->open();
}

void MainWindow::refreshLevelUnit()
{
    const ChainCalibration c = chosenCalibration();
    auto *model = qobject_cast<QStandardItemModel *>(comboBoxLevelUnit->model());
    // Disabling the item keeps the user from choosing dB SPL but does not change a choice already
    // made, which is dealt with below.
    if (model && model->item(1)) {
        model->item(1)->setEnabled(c.valid());
        model->item(1)->setToolTip(c.valid() ? QString() : QString(kNoCalibrationTip));
    }
    comboBoxLevelUnit->setToolTip(c.valid() ? QString() : QString(kNoCalibrationTip));
    labelCalibrationState->setText(c.valid()
                                       ? QString("%1 dB SPL for a full-scale sine")
                                             .arg(QString::number(c.dbSplFullScaleSine, 'f', 1))
                                       : QString("none for this output and ear"));
    // Falling back to dB FS fires levelUnitChanged(), which also rewrites the level field in that
    // unit.
    if (!c.valid() && comboBoxLevelUnit->currentIndex() == 1)
        comboBoxLevelUnit->setCurrentIndex(0);
    if (calibrationDialog) {
        // The tone is played at the rate the panel shows, read or not.
        const double typed = lineEditFs->text().toDouble();
        // A typed rate outside the limits is passed over for the one in data.
        const double fs =
            typed >= PanelLimits::fsMin && typed <= PanelLimits::fsMax ? typed : data.fs;
        calibrationDialog->setChain(comboBoxOutput->choice(),
                                    Ear(std::max(comboBoxEar->currentIndex(), 0)),
                                    sampleRateHz(fs));
    }
}

void MainWindow::levelUnitChanged(int unit)
{
    // The field keeps the sound as last built: the level in the other unit.
    if (unit == 1) {
        const ChainCalibration c = chosenCalibration();
        // Silence has an rms of 0, whose logarithm is minus infinity; then, or without a
        // calibration, the level in data is used.
        const double r = rms(wavStd);
        double spl = data.levelDbSpl;
        if (c.valid() && r > 0.0)
            spl = c.dbSplFullScaleSine + 20.0 * std::log10(r / kFullScaleSineRms);
        // A level that is not finite leaves the field's text as it was.
        if (std::isfinite(spl))
            lineEditLevel->setText(QString::number(spl, 'f', 2));
    } else {
        lineEditLevel->setText(QString::number(data.levelDbFs, 'f', 2));
    }
    showAppliedLevel();
}

void MainWindow::showAppliedLevel()
{
    // The label is null until setupCalibrationRows() has created it, so an earlier call does
    // nothing.
    if (!labelLevelDbFs)
        return;
    labelLevelDbFs->setText(std::isfinite(data.levelDbFs)
                                ? QString("%1 dB FS").arg(QString::number(data.levelDbFs, 'f', 2))
                                : QString("silence"));
}
