#pragma once

#include "monitorrecorder.h"
#include "trialstream.h"

#include <QString>
#include <QVector>

// Whether a trial sounded as it was built, from a recording of what the
// output played: each interval found, whole, at its time and level. Pure: no
// device, no clock of its own.

// What the trial was built as: its intervals (onsetFrame: their frames in
// the trial's stream, whose distances are the inter-onset intervals), when the
// first was due on the monotonic clock, and the rate.
struct BuiltTrial
{
    QVector<TrialInterval> intervals;
    qint64 firstDueNs = 0;
    int rate = 0;
    // When the output says the first interval played, where it is looked
    // for; 0: when it was due.
    qint64 playedFirstNs = 0;
};

enum class CheckSource { Monitor, Input };

struct IntervalCheck
{
    bool found = false;
    qint64 frame = -1;       // the recording's frame of its first sample
    double onsetNs = 0;      // when it was recorded (monotonic clock)
    double onsetErrorMs = 0; // when it was recorded less when it was due
    // When it was recorded less when the output played it (playedFirstNs;
    // when not known, when it was due): through an input, the card's latency.
    double latencyMs = 0;
    int ioiErrorSamples = 0; // its onset's distance to the previous one less T (from 2 on)
    int missingSamples = 0;  // built samples that were not played
    int addedSamples = 0;    // samples (silence) played that were not built
    double levelDb = 0;      // RMS as recorded less as built
    int clippedSamples = 0;  // recorded at or beyond full scale
};

struct TrialCheck
{
    bool checked = false; // the recording covered the trial
    bool playedAsBuilt = false;
    QVector<IntervalCheck> intervals;
    // The first way it was not played as built ("128 samples missing in
    // interval 3"); empty when it was, or when not checked (then why not).
    QString problem;
    double worstOnsetErrorMs = 0;
    int worstIoiErrorSamples = 0;
    double worstLevelDb = 0;
    // Through an input: the onset errors are the chain's latency.
    double latencyMeanMs = 0;
    double latencySpreadMs = 0;
};

// The limits of "played as built": levels within these dB, and through an
// input the latency's spread within kInputSpreadMs.
constexpr double kMonitorLevelDb = 0.1;
constexpr double kInputLevelDb = 1.0;
constexpr double kInputSpreadMs = 1.0;

// The blocks that time a frame lie within this many seconds of it: long
// enough to catch the few that arrived without delay, short enough that a
// card's clock 20 ppm off the monotonic one moves their floor by 0.1 ms.
constexpr int kClockFitSeconds = 5;

// The time the recording's frame `frame` was recorded (ns, monotonic clock),
// from the floor of the arrivals of the blocks that end within `windowFrames`
// after it, refined by the blocks within kClockFitSeconds whose offsets lie
// no more than a little below that floor (the earliest arrivals of all
// blocks, when none end in the window); 0 without arrivals.
double recordedFrameNs(const Recording &r, qint64 frame, qint64 windowFrames);

// Times a checked trial's onsets again from `recording`, which holds more
// of the arrivals around them than its check had: the blocks that arrived
// in the seconds after the trial lower the floor that times it, most of all
// for a run's first trial, whose blocks before lie in the idle sink's
// regime. Onsets only move earlier, by less than the arrivals' scatter;
// where the intervals were found, their levels and the verdict stay.
void retimeOnsets(TrialCheck &check, const Recording &recording);

// Checks `built` against `recording`, which should span the trial from some
// way before its first interval was due to some way after its end.
TrialCheck checkTrial(const BuiltTrial &built, const Recording &recording,
                      CheckSource source = CheckSource::Monitor);
