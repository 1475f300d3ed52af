#pragma once

#include "serverlead.h"
#include "trialstream.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QObject>
#include <QString>
#include <QVector>

class TrialPlayer;

// The sound of the trials: the player of the trial under way, which reports
// each interval as it is heard, the end and a failed device, and the players
// of finished trials still playing out their silence. Only the trial under way
// speaks through the signals. Deleting it stops every sound at once.
class TrialSound : public QObject
{
    Q_OBJECT

public:
    explicit TrialSound(QObject *parent = nullptr);
    ~TrialSound() override;

    // Plays one trial as one stream on `device` in `format`: interval k
    // (0-based) (k + 1) x periodMs into the stream, on `channel` of
    // `channels` (-1: every channel). The intervals' onset frames are set
    // here. With `firstOnsetDueNs` (monotonicNowNs()'s clock) the whole
    // trial moves so that interval 1 plays then (see TrialPlayer::start).
    void play(const QAudioDeviceInfo &device, const QAudioFormat &format,
              QVector<TrialInterval> intervals, int periodMs, int channels, int channel,
              qint64 firstOnsetDueNs = -1);
    // Learns in the background how far the server's play position on
    // `device` runs ahead of its sink at `rate` Hz (see ServerLead), ahead of
    // the first trial; play() learns it too when not known.
    void prepare(const QAudioDeviceInfo &device, int rate);
    // The trial's sound is over: its output plays silence a little longer,
    // so that nothing the device still holds is cut, then closes; not before
    // the next trial, once begun, has read its first interval (see
    // TrialPlayer::closeAfter).
    void release();
    // Stops every sound at once; nothing is reported after this.
    void stop();

    // The player of the trial under way; null between trials.
    TrialPlayer *player() const { return m_player; }
    // Name of the device the trials were played on (the description's
    // audio.device); empty before the first trial.
    QString playedDevice() const { return m_playedDevice; }

signals:
    // Interval `number` (1-based) of the trial under way has started.
    void intervalStarted(int number);
    // The last interval's last sample has been played.
    void finished();
    // The device failed before the end of the trial under way.
    void failed();
    // The server's lead was learnt only after the last trial was played with
    // another: the times taken from that trial's frames are off by `deltaNs`
    // (the new lead less the one they used).
    void leadChanged(qint64 deltaNs);

private:
    enum class Deletion { Now, Later };
    // Every player, the trial under way's and the finished ones'.
    void stopAll(Deletion when);

    TrialPlayer *m_player = nullptr;
    QString m_playedDevice;
    // The server's lead for the device and rate played (the sink name, empty
    // for a device Qt names none), learnt while the trials play.
    ServerLeadCache m_lead;
    QString m_leadSink;
    int m_leadRate = 0;
    qint64 m_playedLeadNs = 0; // the lead the last trial's frame times used
};
