#pragma once

#include "data.h"

#include <QString>

#include <QVector>
#include <cmath>

// What the experimenter reads of a run in the main window. Values are in
// display units: % for modulation depth (mainParameter 1), Hz for a frequency
// difference (mainParameter 0).

// A value of the adapted parameter as every line for the experimenter shows
// it: one decimal in % ("8.2 %"), two in Hz ("3.33 Hz"), "–" for none. The
// listener window's own result line keeps its six digits.
QString shownValueText(double value, int mainParameter);

// During a run: "Trial 12 · reversals 3 of 14 · deviant 8.2 %". trial counts
// from 1; the deviant is the value now presented.
QString trialProgressText(int trial, int reversals, int nReversals, double deviant,
                          int mainParameter);

// The same for a method that ends at its trials (constant stimuli, psi):
// "Trial 12 of 60 · deviant 8.2 %".
QString methodProgressText(int trial, int trials, double deviant, int mainParameter);

// After a run: "Threshold 7.9 % (mean of the last 8 reversals) · mean reaction
// time 642 ms (median 630 ms)", with the number of reversals actually averaged
// and the reaction times in whole ms, as the results file has them; without a
// median (NaN) the part in brackets is left out.
QString runResultText(double threshold, int reversalsAveraged, double meanReactionTimeMs,
                      int mainParameter, double medianReactionTimeMs = std::nan(""));

// After a run of a method that is not a reversal mean: "Threshold 7.9 %
// (psi) · mean reaction time 642 ms".
QString methodResultText(const QString &method, double threshold, double meanReactionTimeMs,
                         int mainParameter, double medianReactionTimeMs = std::nan(""));

// The number of reversals the threshold averages: nToCalc, at most
// nReversals, never below 0.
int reversalsAveraged(int nReversals, int nToCalc);

// Indices (from 0) of the answered trials at which the track reversed: each
// answer whose correctness differs from the one before it, as the staircase
// counts them.
QVector<int> reversalTrials(const QVector<Record> &records);
