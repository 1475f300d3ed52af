#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QString>
#include <QVector>

// Pure pieces of interval playback: the output format, the trial period, which
// samples an interval plays and their bytes. No device is touched here.

// The device's integer sample rate for `fs` Hz, truncated toward zero; 0 when
// `fs` is not a finite rate of at least 1 Hz that fits an int.
int sampleRateHz(double fs);

// 32-bit IEEE float, little-endian PCM at `rateHz`: mono, or `channels`
// channels (two for one ear).
QAudioFormat playbackFormat(int rateHz, int channels = 1);

// What the experimenter is told when no default output device exists or it
// refuses playbackFormat(rateHz); names the format.
QString noOutputDeviceText(int rateHz);

// What the experimenter is told when a sound failed during a trial.
QString soundFailedText();

// Period T of a trial's intervals in whole ms: 1000 x `silentIntervalS` + 1000 x
// the longer of `durS`[0] and `durS`[1] (seconds), truncated toward zero. 0
// when the sum is not a positive finite number; at most INT_MAX.
int trialPeriodMs(double silentIntervalS, const QVector<double> &durS);

// What interval `k` (0-based) of a trial plays.
struct IntervalSound
{
    bool deviant = false; // wavDev rather than wavStd
    int count = 0;        // samples to play, from the start of that vector
};

// Interval k plays the deviant when `stimSequence`[k] is true, else the
// standard, with `nSamples`[1] or [0] samples, never more than the vector
// holds (`devSize`, `stdSize`). k outside 0..nIntervals-1 (or outside
// stimSequence) plays nothing (count 0).
IntervalSound intervalSound(int k, int nIntervals, const QVector<bool> &stimSequence,
                            const QVector<int> &nSamples, int stdSize, int devSize);

// The bytes handed to the device for one interval: `leadZeros` samples of 0,
// then samples[0 .. count) each as the nearest single-precision value,
// little-endian, 4 bytes per sample, neither scaled nor clipped (1.5 becomes
// 00 00 C0 3F). `count` is limited to 0..samples.size(). A NaN sample is sent
// as 0 and a magnitude beyond the float range as +-FLT_MAX, so the device never
// receives a NaN or an infinity.
QByteArray float32leBytes(const QVector<double> &samples, int count, int leadZeros = 0);
