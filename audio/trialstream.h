#pragma once

#include <QIODevice>
#include <QVector>

// A whole trial as one stream: silence, interval 1, silence, interval 2, ...
// up to the last sample of the last interval, then silence for as long as it
// is read. Within one stream the server keeps every sample's distance, so the
// onsets keep the trial's period to the sample on any sound server; separate
// streams per interval each start on the server's next cycle instead.
//
// Nothing is stored but the intervals' own samples: silence is generated as
// it is read, so a minute of silent interval at 192 kHz costs no memory.

// One interval of a trial: its samples (shared, not copied), how many of them
// play and the frame at which the first one plays.
struct TrialInterval
{
    QVector<double> samples;
    int count = 0;         // samples[0 .. count) play; limited to samples.size()
    qint64 onsetFrame = 0; // frame of samples[0], from the stream's start
};

// Frame of interval k's (0-based) first sample: (k + 1) x `periodMs` at
// `rateHz`, rounded to the nearest frame, each onset on its own so that the
// rounding never adds up. Interval k is due (k + 1) periods after the trial's
// start; the inter-onset interval is one period. 0 for bad input.
qint64 intervalOnsetFrame(int k, int periodMs, int rateHz);

// The frame after the last sample of any interval (the trial's sound is over
// once it has been played); 0 without intervals.
qint64 trialEndFrame(const QVector<TrialInterval> &intervals);

// The value a sample is sent to the device as: the nearest single-precision
// value, neither scaled nor clipped; NaN as 0, a magnitude beyond the float
// range as +-FLT_MAX, so the device never receives a NaN or an infinity.
float deviceSample(double v);

// Fills `frames` frames from frame `first` on into `out` (`channels` floats
// per frame, little-endian bytes): the sum of the intervals sounding at each
// frame (a single interval's samples pass unchanged; overlapping intervals,
// only possible when the period is shorter than a sound, add up as the server
// would mix two streams) and zeros elsewhere. With `channel` -1 every channel
// carries the sound; with 0 or 1 only that one does, the others hold exact
// zeros.
void renderTrialFrames(const QVector<TrialInterval> &intervals, qint64 first, qint64 frames,
                       int channels, int channel, char *out);

// The stream the audio output pulls; read-only, sequential. Reading never
// ends: after the last interval it delivers silence until the output is
// stopped, so the output never runs dry while the end is being played.
class TrialStream : public QIODevice
{
    Q_OBJECT

public:
    // `channels` 1 or 2; `channel` as for renderTrialFrames.
    TrialStream(QVector<TrialInterval> intervals, int channels, int channel,
                QObject *parent = nullptr);

    // Always unbuffered: what QIODevice read ahead would count as handed to
    // the output, and the play position would run early.
    bool open(OpenMode mode) override { return QIODevice::open(mode | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

    // Moves every interval by the same number of frames so that the first one
    // starts at `frame`, keeping their distances to the sample. Only while
    // nothing of the trial has been read, neither where it was nor where it
    // would go; false otherwise (nothing moves).
    bool moveFirstOnset(qint64 frame);
    // Whether moveFirstOnset could still move the trial to `frame`.
    bool canMoveFirstOnset(qint64 frame) const;

    int intervalCount() const { return m_intervals.size(); }
    qint64 onsetFrame(int k) const { return m_intervals.value(k).onsetFrame; }
    // The frame after the last interval's last sample.
    qint64 endFrame() const { return m_end; }
    // Frames handed to the output so far.
    qint64 framesRead() const { return m_position; }
    int frameBytes() const { return 4 * m_channels; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QVector<TrialInterval> m_intervals;
    int m_channels = 1;
    int m_channel = -1;
    qint64 m_end = 0;
    qint64 m_position = 0;
};
