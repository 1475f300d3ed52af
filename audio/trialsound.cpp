#include "trialsound.h"

#include "trialplayer.h"

#include <QList>
#include <QPointer>

namespace {
// How long a finished trial's output plays on (silence) before it is closed:
// the play position is the frame the server took, and what the device still
// holds of the last interval must not be cut.
constexpr int kReleaseMs = TrialPlayer::kBufferMs + 100;
} // namespace

TrialSound::TrialSound(QObject *parent)
    : QObject(parent)
{
    connect(&m_lead, &ServerLeadCache::learnt, this,
            [this](const QString &sink, int rate, qint64 ns) {
                if (sink != m_leadSink || rate != m_leadRate)
                    return;
                if (m_player)
                    m_player->setLeadNs(ns);
                const qint64 delta = ns - m_playedLeadNs;
                m_playedLeadNs = ns;
                if (delta != 0)
                    emit leadChanged(delta);
            });
}

TrialSound::~TrialSound()
{
    stopAll(Deletion::Now);
}

void TrialSound::play(const QAudioDeviceInfo &device, const QAudioFormat &format,
                      QVector<TrialInterval> intervals, int periodMs, int channels, int channel,
                      qint64 firstOnsetDueNs)
{
    for (int k = 0; k < intervals.size(); ++k)
        intervals[k].onsetFrame = intervalOnsetFrame(k, periodMs, format.sampleRate());
    // A finished trial's player may still be playing out its silence; it
    // goes on its own. Only the new one speaks for the trial.
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    auto *player = new TrialPlayer(this);
    // Finished trials still playing out their silence stay open until this
    // one is placed (see TrialPlayer::closeAfter).
    for (TrialPlayer *p : findChildren<TrialPlayer *>(QString(), Qt::FindDirectChildrenOnly))
        if (p != player && p != m_player)
            p->closeAfter(player);
    m_player = player;
    connect(player, &TrialPlayer::intervalStarted, this, &TrialSound::intervalStarted);
    connect(player, &TrialPlayer::finished, this, &TrialSound::finished);
    connect(player, &TrialPlayer::failed, this, [this, player] {
        if (player == m_player)
            emit failed();
    });
    if (!device.isNull())
        m_playedDevice = device.deviceName();
    m_leadSink = device.deviceName();
    m_leadRate = format.sampleRate();
    m_lead.learn(m_leadSink, m_leadRate);
    m_playedLeadNs = m_lead.leadNs(m_leadSink, m_leadRate);
    player->setLeadNs(m_playedLeadNs);
    player->start(device, format, new TrialStream(intervals, channels, channel), firstOnsetDueNs);
}

void TrialSound::prepare(const QAudioDeviceInfo &device, int rate)
{
    m_lead.learn(device.deviceName(), rate);
}

void TrialSound::release()
{
    if (!m_player)
        return;
    disconnect(m_player, nullptr, this, nullptr);
    m_player->release(kReleaseMs);
    m_player = nullptr;
}

void TrialSound::stop()
{
    stopAll(Deletion::Later);
}

void TrialSound::stopAll(Deletion when)
{
    m_player = nullptr;
    // Deleting an output may run pending events, which can delete another
    // player meanwhile.
    QList<QPointer<TrialPlayer>> players;
    for (TrialPlayer *p : findChildren<TrialPlayer *>(QString(), Qt::FindDirectChildrenOnly))
        players.append(p);
    for (const QPointer<TrialPlayer> &p : qAsConst(players)) {
        if (!p)
            continue;
        disconnect(p, nullptr, this, nullptr);
        if (when == Deletion::Now) {
            delete p.data();
        } else {
            p->stop();
            p->deleteLater();
        }
    }
}
