/*
 * Moves the experimenter's settings between the panel's widgets and the window's `data`, in both
 * directions. Towards the widgets, showChoices sets the combo boxes silently and fillPanel writes
 * the rows. Towards `data`, panelValues reads the rows in the panel's units, panelProblem judges
 * them, and getParameters converts and stores them only if no problem was found. The reactions at
 * the end write single choices into `data` at once, before that check, so `data` can be ahead of
 * the last accepted panel. Panel rows are in ms, percent and Hz, while `data` holds seconds and
 * fractions.
 */
#include "mainwindow.h"
#include "methodtrack.h"

#include "listeneroptions.h"
#include "outputchoice.h"
#include "panelcheck.h"
#include "soundoptions.h"
#include "taskoptions.h"
#include "trackoptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace {
// Shared by the warning box and panelProblem, so both refuse the pair in the same words.
const char *const kNoiseCarrierConflict =
    "The sound type 'noise' is incompatible with the internal parameter 'carrier frequency'.";

// The experimenter chose noise with carrier frequency; `change` says what the
// program changes back.
void warnConflict(QWidget *parent, const QString &change)
{
    QMessageBox::warning(parent, "Conflicting Parameters",
                         QString(kNoiseCarrierConflict) + ' ' + change, QMessageBox::Ok,
                         QMessageBox::NoButton);
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Text that is no number gives 0, which looks like a typed zero; panelValues therefore lists such
// rows separately.
double toDouble(const QLineEdit *e)
{
    return e->text().toDouble();
}

// Whole numbers only: "12" gives 12, but "12.5" fails to convert and gives 0.
int toInt(const QLineEdit *e)
{
    return e->text().toInt(nullptr, 10);
}
// The level in its unit, and the calibration it is played with (that of the
// carrier); the log says which one when it changes.
void readLevel(const PanelValues &v, const ChainCalibration &calibration, Data &data)
{
    data.levelUnit = v.levelUnit;
    // Only the level of the chosen unit is written; the other one keeps its former value.
    if (v.levelUnit == 1)
        data.levelDbSpl = v.levelDbSpl;
    else
        data.levelDbFs = v.levelDbFs;
    // Compared before the assignment below, which would make the two equal and silence the log.
    if (v.levelUnit == 1 && calibration.how != data.calibration.how)
        qInfo().noquote() << "Level in dB SPL under the calibration:" << calibration.how;
    data.calibration = calibration;
}

// The choices of the "Options" tab into `data`.
void readOptions(const SoundOptions &sound, const ListenerOptions &listener, Data &data)
{
    data.outputDevice = sound.outputChoice();
    data.ear = int(sound.ear());
    data.feedback = listener.feedback();
    data.listenerScreen = listener.listenerScreen();
    data.fullScreen = listener.fullScreen();
    data.showResult = listener.showResult();
    data.instructions = listener.instructions();
}
} // namespace

void MainWindow::initParameters()
{
    comboBoxSesType->addItems(data.sesTypes);
    comboBoxSoundType->addItems(data.soundTypes);
    comboBoxMainParameter->addItems(data.mainParameters);
    comboBoxNoise->addItems(data.noiseModes);
    comboBoxNoise->setCurrentIndex(data.noiseMode);

    // mainParameter is set before the sound type becomes "noise", so no
    // conflict box appears at start.
    data.sesType = 1;
    data.soundType = 1;
    data.mainParameter = 1;
    // The reactions to these changes check `data`, not the other combo boxes, which is why all
    // three fields are set before the first box moves.
    comboBoxSesType->setCurrentIndex(1);
    comboBoxSoundType->setCurrentIndex(1);
    comboBoxMainParameter->setCurrentIndex(1);
    enableNoiseRow();

    fillPanel();
    lineEditFileName->setEnabled(false);

    pushButtonView->setEnabled(true);
    pushButtonGo->setEnabled(false);

    // The trial's intervals: how many, and none playing yet.
    nIntervals = 4;
    intervalIndex = 0;
    stimSequence.resize(nIntervals);

    trendX.clear();
    trendY.clear();

    // Must run before the point lists are sized, as they take their lengths from nPointsToPlot.
    updateNPointsToPlot();
    pointsWavStd.resize(data.nPointsToPlot[0]);
    pointsWavDev.resize(data.nPointsToPlot[1]);
    rangeWavStd.resize(2);
    rangeWavDev.resize(2);
    rangeFFTStd.resize(2);
    rangeFFTDev.resize(2);
    // The transform length, the spectra and the plotted bins are laid out by
    // every genFFT, for the stimuli as built.

    for (QFont *f : {&fontAxisLabels, &fontAxisTitle, &fontChartTitle}) {
        f->setPixelSize(f == &fontChartTitle ? 12 : 10);
        f->setWeight(50);
    }

    setupAudio();
}

// Converts from the units of `data` to those of the panel: a duration of 0.5 s shows as 500.00 ms,
// a depth of 0.25 as 25.0000 %. getParameters does the reverse, so a change of unit or factor has
// to be made in both.
void MainWindow::fillPanel()
{
    lineEditFmStd->setText(fixed(data.fm[0], 2));
    lineEditMdStd->setText(fixed(data.md[0] * 100, 4));
    lineEditFdStd->setText(fixed(data.fd[0] * data.cf[0], 4));
    lineEditCfStd->setText(fixed(data.cf[0], 2));
    lineEditDurStd->setText(fixed(data.dur[0] * 1000, 2));
    lineEditFmDev->setText(fixed(data.fm[1], 2));
    lineEditMdDev->setText(fixed(data.md[1] * 100, 4));
    // The deviant's difference is also a fraction of the standard's carrier cf[0], not of cf[1]:
    // 0.02 with a standard at 1000 Hz shows 20.0000 Hz.
    lineEditFdDev->setText(fixed(data.fd[1] * data.cf[0], 4));
    lineEditCfDev->setText(fixed(data.cf[1], 2));
    lineEditDurDev->setText(fixed(data.dur[1] * 1000, 2));

    checkBoxResetMdFd->setChecked(data.resetMdFd);
    checkBoxSaveData->setChecked(data.saveDataToFile);
    soundOptions->checkBoxCheckPlayback->setChecked(data.checkPlayback);
    soundOptions->comboBoxCheckThrough->setCurrentIndex(data.checkThrough);
    soundOptions->comboBoxCheckInput->setChoice(data.checkInput);
    soundOptions->checkBoxRepeatNotPlayedAsBuilt->setChecked(data.repeatNotPlayedAsBuilt);
    listenerOptions->showChecks(data.fullScreen, data.showResult);
    listenerOptions->showInstructions(data.instructions);
    trackOptions->showRule(data.track);

    lineEditNReversals->setText(QString::number(data.nReversals, 10));
    lineEditNReversalsToCalc->setText(QString::number(data.nReversalsToCalc, 10));
    lineEditSilentInterval->setText(fixed(data.silentInterval * 1000, 2));
    lineEditRamps->setText(fixed(data.rampDur * 1000, 2));
    // One row serves both units; levelUnit 1 means dB SPL, any other value dB FS.
    lineEditLevel->setText(fixed(data.levelUnit == 1 ? data.levelDbSpl : data.levelDbFs, 2));
    lineEditFilePath->setText(data.filePath);

    updateFileName();

    lineEditSesNum->setText(QString::number(data.sesNum, 10));
    lineEditSubCode->setText(data.subCode);
    lineEditFs->setText(QString::number(data.fs, 'g', 6));
}

void MainWindow::showChoices()
{
    // The reactions would write into `data`, could open the conflict box and would call
    // resetMdFdCf halfway through. The blockers keep the four boxes silent until this function
    // returns.
    const QSignalBlocker b1(comboBoxSesType), b2(comboBoxSoundType), b3(comboBoxMainParameter),
        b4(comboBoxNoise);
    comboBoxSesType->setCurrentIndex(data.sesType);
    comboBoxSoundType->setCurrentIndex(data.soundType);
    comboBoxMainParameter->setCurrentIndex(data.mainParameter);
    comboBoxNoise->setCurrentIndex(data.noiseMode);
    soundOptions->showChoices(data.outputDevice, data.ear, data.levelUnit);
    listenerOptions->showChoices(data.feedback, data.listenerScreen);
    taskOptions->showLayout(data.intervals);
    // What the blocked reactions would have kept in step.
    enableNoiseRow();
}

// Only reads the panel and keeps its units; nothing in `data` changes, so it can be called at any
// time, also on half-typed rows.
PanelValues MainWindow::panelValues() const
{
    PanelValues v;
    v.fs = toDouble(lineEditFs);
    v.cfStd = toDouble(lineEditCfStd);
    v.cfDev = toDouble(lineEditCfDev);
    v.fmStd = toDouble(lineEditFmStd);
    v.fmDev = toDouble(lineEditFmDev);
    v.mdStdPercent = toDouble(lineEditMdStd);
    v.mdDevPercent = toDouble(lineEditMdDev);
    v.fdStdHz = toDouble(lineEditFdStd);
    v.fdDevHz = toDouble(lineEditFdDev);
    v.durStdMs = toDouble(lineEditDurStd);
    v.durDevMs = toDouble(lineEditDurDev);
    v.nReversals = toInt(lineEditNReversals);
    v.nReversalsToCalc = toInt(lineEditNReversalsToCalc);
    v.silentIntervalMs = toDouble(lineEditSilentInterval);
    v.rampsMs = toDouble(lineEditRamps);
    v.levelUnit = soundOptions->levelUnit();
    (v.levelUnit == 1 ? v.levelDbSpl : v.levelDbFs) = toDouble(lineEditLevel);
    v.resetMdFd = checkBoxResetMdFd->isChecked();
    const QString level = v.levelUnit == 1 ? "Level (dB SPL)" : "Level (dB FS)";
    // The rows that must hold a number, with the names used for them in messages. With the reset
    // ticked, getParameters does not read the deviant's depth and difference, so those two enter
    // as nullptr and are skipped.
    const QVector<QPair<QString, const QLineEdit *>> judged{
        {"Sampling rate", lineEditFs},
        {"Carrier frequency (Hz) of the standard", lineEditCfStd},
        {"Carrier frequency (Hz) of the deviant", lineEditCfDev},
        {"Modulation frequency (Hz) of the standard", lineEditFmStd},
        {"Modulation frequency (Hz) of the deviant", lineEditFmDev},
        {"Modulation depth (%) of the standard", lineEditMdStd},
        {"Modulation depth (%) of the deviant", v.resetMdFd ? nullptr : lineEditMdDev},
        {"Frequency difference (Hz) of the standard", lineEditFdStd},
        {"Frequency difference (Hz) of the deviant", v.resetMdFd ? nullptr : lineEditFdDev},
        {"Duration (ms) of the standard", lineEditDurStd},
        {"Duration (ms) of the deviant", lineEditDurDev},
        {"Number of reversals", lineEditNReversals},
        {"Reversals to calculate", lineEditNReversalsToCalc},
        {"Silent interval (ms)", lineEditSilentInterval},
        {"Ramps (ms)", lineEditRamps},
        {level, lineEditLevel}};
    for (const auto &f : judged)
        if (f.second && !isNumber(f.second->text())) {
            // The two lists grow together, so the same index gives a row's name and its text.
            v.notNumbers << f.first;
            v.notNumberTexts << f.second->text();
        }
    v.sesNumText = lineEditSesNum->text();
    v.subCode = lineEditSubCode->text();
    return v;
}

// Takes the sound type from the combo box and the carrier from `v`, so the calibration fits what
// the panel shows now, even before `data` has accepted it. Index 1 is noise.
ChainCalibration MainWindow::carrierCalibration(const PanelValues &v) const
{
    return soundOptions->chosenCalibration(comboBoxSoundType->currentIndex() == 1, v.cfStd);
}

// Gives the first problem found, or an empty text when the panel can be used. It opens no box
// itself, which lets panelChanged ask silently and getParameters warn. The rows are judged first,
// so the later checks work on values that passed checkPanel.
QString MainWindow::panelProblem() const
{
    const PanelValues v = panelValues();
    const QString problem = checkPanel(v);
    if (!problem.isEmpty())
        return problem;
    // Only a level in dB SPL depends on a calibration. The two texts separate a calibration that
    // was measured but does not serve this carrier from none measured at all.
    if (v.levelUnit == 1 && !carrierCalibration(v).valid())
        return soundOptions->chosenCalibration().measured()
                   ? "Level (dB SPL) of a sinusoidal carrier needs a calibration made with a tone "
                     "on the chosen output and ear (\"Calibrate…\" on the Options tab)."
                   : "Level (dB SPL) needs a calibration of the chosen output and ear "
                     "(\"Calibrate…\" on the Options tab).";
    // Noise (index 1) has no carrier frequency to vary (index 0). The reactions undo this pair,
    // but choices set with signals blocked do not pass through them.
    if (comboBoxSoundType->currentIndex() == 1 && comboBoxMainParameter->currentIndex() == 0)
        return kNoiseCarrierConflict;
    const QString track = trackOptions->problem(taskOptions->layout());
    if (!track.isEmpty())
        return track;
    return constantValuesProblem(trackOptions->rule(), comboBoxMainParameter->currentIndex(),
                                 v.cfStd);
}

void MainWindow::panelChanged()
{
    // Asking panelProblem first keeps getParameters from opening its warning box while a row is
    // half typed. On a problem the charts and the Go button stay as they were.
    if (!panelProblem().isEmpty() || !getParameters())
        return;
    // The order matters: the waveforms are built before they are drawn, and the spectra are
    // computed from the stimuli as built.
    genWav();
    displayWav();
    genFFT();
    displayFFT();
    pushButtonGo->setEnabled(false);
}

// Settings that panelProblem refuses still end up in `data` and on the panel; only the charts are
// not redrawn for them.
void MainWindow::showSettings(const Data &settings)
{
    data = settings;
    // No conflict box and no reset of the deviant: the file's own values.
    showChoices();
    fillPanel();
    // Accepted values are read back from the rows, so `data` ends up with the decimals that
    // fillPanel shows: a modulation frequency of 4.128 Hz becomes 4.13 Hz.
    panelChanged();
}

bool MainWindow::getParameters()
{
    const PanelValues v = panelValues();
    // Judged before the first assignment, so a refused panel returns false with `data` untouched.
    const QString problem = panelProblem();
    if (!problem.isEmpty()) {
        qWarning().noquote() << "Panel refused:" << problem;
        QMessageBox::warning(this, "Warning", problem, QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }

    data.sesType = comboBoxSesType->currentIndex();
    data.soundType = comboBoxSoundType->currentIndex();
    data.mainParameter = comboBoxMainParameter->currentIndex();
    // Each accepted panel starts the count of trials afresh.
    data.nTrials = 0;
    data.dur[0] = v.durStdMs / 1000;
    data.cf[0] = v.cfStd;
    data.fm[0] = v.fmStd;
    data.md[0] = v.mdStdPercent / 100;
    // Stored as a fraction of the standard's carrier, so cf[0] has to be set first: 10 Hz at 1000
    // Hz becomes 0.01.
    data.fd[0] = v.fdStdHz / data.cf[0];

    data.dur[1] = v.durDevMs / 1000;
    data.cf[1] = v.cfDev;
    data.fm[1] = v.fmDev;
    data.resetMdFd = v.resetMdFd;
    if (data.resetMdFd) {
        resetMdFdCf();
    } else {
        data.md[1] = v.mdDevPercent / 100;
        data.fd[1] = v.fdDevHz / data.cf[0];
    }

    data.saveDataToFile = checkBoxSaveData->isChecked();
    data.checkPlayback = soundOptions->checkBoxCheckPlayback->isChecked();
    // A combo box with nothing selected has index -1, which is stored as the first entry, 0.
    data.checkThrough = std::max(0, soundOptions->comboBoxCheckThrough->currentIndex());
    data.checkInput = soundOptions->comboBoxCheckInput->choice();
    data.repeatNotPlayedAsBuilt = soundOptions->checkBoxRepeatNotPlayedAsBuilt->isChecked();

    data.nReversals = v.nReversals;
    data.nReversalsToCalc = v.nReversalsToCalc;
    // No more reversals can enter the result than the run has: with 8 reversals and 10 to
    // calculate, both `data` and the row are set to 8.
    if (data.nReversals < data.nReversalsToCalc) {
        data.nReversalsToCalc = data.nReversals;
        lineEditNReversalsToCalc->setText(QString::number(data.nReversalsToCalc, 10));
    }
    // One slot per reversal of the run; new slots start at zero.
    data.reversalValues.resize(data.nReversals);

    data.silentInterval = v.silentIntervalMs / 1000;
    data.fs = v.fs;

    data.noiseMode = comboBoxNoise->currentIndex();
    data.rampDur = v.rampsMs / 1000;
    // The calibration is chosen anew each time, since a changed carrier, sound type, output or ear
    // can call for another one.
    readLevel(v, carrierCalibration(v), data);
    readOptions(*soundOptions, *listenerOptions, data);
    data.track = trackOptions->rule();
    data.intervals = taskOptions->layout();

    data.subCode = lineEditSubCode->text();
    data.sesNum = toInt(lineEditSesNum);
    data.filePath = lineEditFilePath->text();
    data.fileName = lineEditFileName->text();
    // Needs the sampling rate and both durations in `data`, so it stands after them.
    for (int i = 0; i < 2; ++i)
        data.nSamples[i] = sampleCount(data.fs, data.dur[i]);

    updateNPointsToPlot();
    return true;
}

void MainWindow::on_comboBoxSesType_currentIndexChanged(int index)
{
    data.sesType = index;
    updateFileName();
}

void MainWindow::on_comboBoxSoundType_currentIndexChanged(int index)
{
    data.soundType = index;
    if (index == 1 && data.mainParameter == 0) {
        warnConflict(this, "Sound type will be changed to 'sinusoid'");
        // Calls this reaction again with index 0, which sets data.soundType to 0 before the outer
        // call goes on.
        comboBoxSoundType->setCurrentIndex(0);
    }
    enableNoiseRow();
    updateFileName();
}

void MainWindow::enableNoiseRow()
{
    // Asks the combo box, because after an undone choice the outer reaction still holds the old
    // index 1 while the box already shows 0.
    const bool noise = comboBoxSoundType->currentIndex() == 1;
    labelNoise->setEnabled(noise);
    comboBoxNoise->setEnabled(noise);
}

void MainWindow::on_comboBoxMainParameter_currentIndexChanged(int index)
{
    data.mainParameter = index;
    if (index == 0 && data.soundType == 1) {
        warnConflict(this, "Internal parameter will be changed to 'modulation depth'");
        // As with the sound type, the nested call stores index 1 in `data`; the outer call then
        // only repeats the reset and the file name.
        comboBoxMainParameter->setCurrentIndex(1);
    }
    resetMdFdCf();
    updateFileName();
}

void MainWindow::on_lineEditSubCode_textChanged(const QString &arg1)
{
    data.subCode = arg1;
    updateFileName();
}

void MainWindow::on_lineEditSesNum_textChanged(const QString &arg1)
{
    // An empty or non-numeric text gives session number 0.
    data.sesNum = arg1.toInt(nullptr, 10);
    updateFileName();
}
