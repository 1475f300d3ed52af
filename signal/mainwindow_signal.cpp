/*
 * Turns the panel's settings into sample buffers for the standard, the deviant and any further
 * standards, then judges whether their peak fits full scale. The build leaves its applied level in
 * data.levelDbFs, which both the next build and the clipping text read, so a fit check is valid
 * only after the build it concerns.
 */
#include "mainwindow.h"

#include "level.h"
#include "soundoptions.h"
#include "stimulus.h"

#include <QMessageBox>

#include <QDebug>
#include <QtGlobal>

#include <cmath>

#include <algorithm>
#include <utility>

void MainWindow::genWav()
{
    dropTrialAhead("the stimuli are built anew");
    StimulusSettings s;
    s.fs = data.fs;
    s.soundType = data.soundType;
    s.normalizePeak = data.normalizePeak;
    s.equalizeRms = data.equalizeRms;
    s.nTimePoints = std::max(data.nPointsToPlot.value(0), data.nPointsToPlot.value(1));
    s.noiseMode = data.noiseMode;
    s.rampDurS = data.rampDur;
    s.levelDbFs = data.levelDbFs;
    s.levelInSpl = data.levelUnit == 1 && data.calibration.valid();
    s.levelDbSpl = data.levelDbSpl;
    s.dbSplFullScaleSine = data.calibration.dbSplFullScaleSine;
    for (int k = 0; k < 2; ++k) {
        StimulusParameters &p = s.stimulus[k];
        p.nSamples = data.nSamples.value(k);
        p.cf = data.cf.value(k);
        p.fm = data.fm.value(k);
        p.md = data.md.value(k);
        p.amp = data.amp.value(k);
        p.cfPhase = data.cfPhase.value(k);
        p.fmPhase = data.fmPhase.value(k);
    }
    // A frozen standard is kept during a run; only the deviant is made anew.
    // The request for a full build is used up whether or not the run starts.
    const bool fullBuild = std::exchange(buildStandardNext, false) || data.nTrials == 0;
    // With a level in dB SPL, s.levelDbFs goes in as the previous build's level, which a kept
    // standard still carries and which is divided out when RMS equalisation is off. A silent
    // standard gives -inf here, and data.levelDbFs then keeps its old value.
    double applied = s.levelDbFs;
    buildStimuli(
        s, fullBuild, [] { return qrand(); }, &timeAxis, &wavStd, &wavDev, &wavStdOthers, &applied);
    wavFs = data.fs;
    // In dB SPL the level applied follows the standard's RMS, build by build.
    if (s.levelInSpl && std::isfinite(applied))
        data.levelDbFs = applied;
    soundOptions->showAppliedLevel(data.levelDbFs);
}

QString MainWindow::clipProblem() const
{
    QVector<const QVector<double> *> intervals{&wavStd, &wavDev};
    for (const QVector<double> &other : wavStdOthers)
        intervals.append(&other);
    // One peak over all buffers, as the level is shared: a peak of 2 built at -3 dB FS fits only
    // up to about -9.02 dB FS.
    const double peak = peakMagnitude(intervals);
    if (fitsFullScale(peak))
        return QString();
    const bool spl = data.levelUnit == 1 && data.calibration.valid();
    return clipText(peak, data.levelDbFs,
                    spl ? data.levelDbSpl : std::numeric_limits<double>::quiet_NaN());
}

bool MainWindow::checkStimuliFit()
{
    const QString problem = clipProblem();
    if (problem.isEmpty())
        return true;
    qWarning().noquote() << "Stimuli refused:" << problem;
    QMessageBox::warning(this, "Warning", problem, QMessageBox::Ok, QMessageBox::NoButton);
    return false;
}

void MainWindow::rebuildStimuli()
{
    genWav();
    updateWav();
    genFFT();
    updateFFT();
}

const QVector<double> &MainWindow::intervalSamples(int k, bool deviant) const
{
    // With the deviant at k = 1, interval 0 plays wavStd and interval 2 wavStdOthers[0], or wavStd
    // when there are no others. The reference is to a member buffer that later builds overwrite.
    return deviant ? wavDev : intervalStandard(k, stimSequence, wavStd, wavStdOthers);
}
