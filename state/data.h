#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "intervallayout.h"
#include "tracksettings.h"

#include <cmath>
#include <limits>

// One answered trial. The adapted value is stored as a fraction (of cf[0] for a
// frequency difference, of 1 for a modulation depth); reaction time in ms.
struct Record
{
    double parameterValue = 0.0;
    int stimPosition = 0;
    int response = 0;
    bool correctness = false;
    double reactionTime = 0.0;
};

// One measured point of a sound chain: what the lab's meter read, as the dB
// SPL of a full-scale sine, for a tone of `toneHz` or for the noise (whose
// level is its RMS against a full-scale sine's; toneHz 0).
struct CalibrationPoint
{
    double toneHz = 0.0;
    double dbSplFullScaleSine = std::numeric_limits<double>::quiet_NaN();
    QString date; // ISO date of the measurement
    bool valid() const { return std::isfinite(dbSplFullScaleSine); }
};

// The calibration of the sound chain a run played on: the level in dB SPL of
// a full-scale sine on that output device and ear, at the run's carrier. Not
// valid (NaN) without one.
struct ChainCalibration
{
    QString device; // the device's name
    QString ear;    // "both", "left", "right"
    double dbSplFullScaleSine = std::numeric_limits<double>::quiet_NaN();
    double toneHz = 0.0; // of the tone it was measured with (the carrier's when interpolated)
    QString date;        // ISO date of the measurement (the older one when interpolated)
    bool noise = false;  // made with the noise, for a noise carrier
    // The two measured tones it lies between; empty for one measured point.
    QVector<CalibrationPoint> interpolatedFrom;
    // Which calibration this is, in words, for the log.
    QString how;
    // Every point stored for the chain when it was chosen, so that a run on
    // another carrier (a block's condition) takes its own. Not in files.
    QVector<CalibrationPoint> chainTones;
    CalibrationPoint chainNoise;
    bool valid() const { return std::isfinite(dbSplFullScaleSine); }
    // Whether anything is stored for the chain, whatever the carrier.
    bool measured() const { return !chainTones.isEmpty() || chainNoise.valid(); }
};

// Everything a run needs and produces. Two-element vectors hold the standard at
// index 0 and the deviant at index 1. Units: seconds, Hz, fractions, ms.
struct Data
{
    Data();

    int nTrials = 0;
    double fs = 40000.0;
    QVector<double> dur{0.6, 0.6};
    QVector<int> nSamples;
    QVector<double> durToPlot{0.05, 0.05};
    QVector<int> nPointsToPlot{0, 0};
    QVector<double> freqToPlot{2000.0, 2000.0};
    QVector<int> nFreqPointsToPlot{0, 0};
    QString filePath;
    QString subCode = QStringLiteral("SUB001");
    QString fileName;
    QStringList sesTypes{QStringLiteral("practice"), QStringLiteral("test")};
    int sesType = 0;
    QStringList soundTypes{QStringLiteral("sinusoid"), QStringLiteral("noise")};
    int soundType = 0;
    QStringList mainParameters{QStringLiteral("carrier frequency"),
                               QStringLiteral("modulation depth")};
    int mainParameter = 0;
    int sesNum = 1;
    QVector<double> amp{1.0, 1.0};
    QVector<double> fm{40.0, 40.0};
    QVector<double> md{0.0, 0.5};
    QVector<double> fd{0.0, 0.05};
    QVector<double> cf{1000.0, 1000.0};
    QVector<double> cfPhaseDeg{0.0, 0.0};
    QVector<double> fmPhaseDeg{180.0, 180.0};
    QVector<double> cfPhase;
    QVector<double> fmPhase;
    bool normalizePeak = true;
    bool equalizeRms = true;
    int nReversals = 14;
    int nReversalsToCalc = 8;
    double silentInterval = 1.0;
    QVector<double> reversalValues;
    int stepUp = 2;
    int stepDown = -1;
    int stepDirection = -1;
    int reversalCount = 0;
    QVector<int> stepSizes{2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    QVector<Record> records;
    int stimPosition = 0;
    double threshold = 0.0;
    double reactionTime = 0.0;
    bool resetMdFd = true;
    bool saveDataToFile = false;
    // Noise carrier: 0 one standard sample frozen for the run, 1 a fresh
    // sample in each of a trial's intervals.
    QStringList noiseModes{QStringLiteral("frozen standard"),
                           QStringLiteral("new in every interval")};
    // A frozen standard lets a listener find the deviant by its noise sample
    // alone, whatever the depth: fresh noise is the default.
    int noiseMode = 1;
    double rampDur = 0.0;   // raised-cosine onset and offset ramps, s (0: none)
    double levelDbFs = 0.0; // every interval scaled by 10^(levelDbFs / 20)
    // Output device chosen by name ("system default": the system's default)
    // and the ear presented to: 0 both, 1 left, 2 right.
    QString outputDevice = QStringLiteral("system default");
    QStringList ears{QStringLiteral("both"), QStringLiteral("left"), QStringLiteral("right")};
    int ear = 0;
    // Level unit: 0 dB FS (levelDbFs as typed), 1 dB SPL (levelDbSpl as typed;
    // every build then sets levelDbFs to the level it applied under
    // `calibration`).
    int levelUnit = 0;
    double levelDbSpl = 70.0;
    ChainCalibration calibration; // of the output and ear chosen, if any
    // Feedback after each scored answer: 0 none, 1 the deviant's button (and
    // a wrong choice) coloured for a moment before the next trial.
    QStringList feedbackModes{QStringLiteral("none"), QStringLiteral("after each answer")};
    int feedback = 0;
    // The listener window's screen by the name Qt reports for it (empty: the
    // primary screen), and whether the window fills that screen.
    QString listenerScreen;
    bool fullScreen = false;
    // Whether the listener window shows the threshold at the run's end, or
    // only "Done.".
    bool showResult = true;
    // What the listener reads above "I am ready" (empty: nothing).
    QString instructions;
    // The track's rule: target, steps and trial limit (the defaults are the
    // one-down, two-up track with 2 and 1 dB steps and no limit).
    TrackRule track;
    // The trial's intervals and where the deviant may be.
    IntervalLayout intervals;
    // The check of what was played: the output's monitor (or an input,
    // checkThrough 1, named by checkInput) recorded while a run plays, and
    // whether a trial not played as built is played again instead of scored.
    bool checkPlayback = true;
    QStringList checkSources{QStringLiteral("the output's monitor"), QStringLiteral("an input")};
    int checkThrough = 0;
    QString checkInput;
    bool repeatNotPlayedAsBuilt = false;
};

// The median of the records' reaction times, ms; NaN without records. A
// listener who looked away for a minute moves the mean, not the median.
double medianReactionTime(const QVector<Record> &records);

// The run's track is over: the set number of reversals (the up-down rules
// only), or the rule's trial limit (records counted; trialLimitOf).
bool runFinished(const Data &data);

// Degrees to radians, as the phases are converted once at construction.
constexpr double kDegToRad = 0.017453292519943295;

// floor(fs * dur) as a sample count; 0 for anything that is not a positive,
// finite product (so no buffer is ever sized with a negative count).
int sampleCount(double fs, double durSeconds);

// The first of `candidates` that is an existing folder; the last one when
// none is.
QString firstExistingFolder(const QStringList &candidates);
// The default results folder: the desktop folder if it exists, else the
// documents folder, else home.
QString defaultResultsFolder();
