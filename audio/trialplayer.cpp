#include "trialplayer.h"

#include "outputchoice.h"
#include "responseclock.h"
#include "trialstream.h"

#include <QAudioOutput>
#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {
// How often a released player kept open for the next one looks again.
constexpr int kRecheckMs = 100;
} // namespace

TrialPlayer::TrialPlayer(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<QAudio::State>("QAudio::State");
    m_poll.setInterval(kPollMs);
    m_poll.setTimerType(Qt::PreciseTimer);
    m_clockPoll.setInterval(kClockPollMs);
    m_clockPoll.setTimerType(Qt::PreciseTimer);
    connect(&m_clockPoll, &QTimer::timeout, this, &TrialPlayer::sampleClock);
    m_feed.setInterval(kFeedMs);
    connect(&m_feed, &QTimer::timeout, this, &TrialPlayer::feed);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        // The server moves the position in steps of a few ms; polls at one
        // steady interval would meet them at the same phase every time and
        // never at the step itself. Intervals of 3 to 7 ms (5 on average)
        // meet them at every phase.
        static constexpr int kSpread[] = {0, -2, 1, -1, 2};
        m_poll.setInterval(kPollMs + kSpread[++m_polls % 5]);
        poll();
    });
}

TrialPlayer::~TrialPlayer()
{
    stop();
}

void TrialPlayer::start(const QAudioDeviceInfo &device, const QAudioFormat &format,
                        TrialStream *stream, qint64 firstOnsetDueNs)
{
    stop();
    m_stream = stream;
    m_stream->setParent(this);
    m_stream->open(QIODevice::ReadOnly);
    // A trial due later than its place in the stream says (started ahead,
    // during the feedback) starts that much further in, so that the output,
    // reading ahead before the position is known, cannot take it early.
    if (firstOnsetDueNs >= 0 && format.sampleRate() > 0 && m_stream->intervalCount() > 0) {
        const qint64 dueFrame = qint64(std::llround(
            double(firstOnsetDueNs - m_leadNs - monotonicNowNs()) * format.sampleRate() / 1e9));
        if (dueFrame > m_stream->onsetFrame(0))
            m_stream->moveFirstOnset(dueFrame);
    }
    m_announced = 0;
    m_taken = 0;
    m_finished = false;
    m_releasing = false;
    m_releaseDue = false;
    m_placed = false;
    m_lastPlayed = 0;
    m_rate = format.sampleRate();
    m_zeroNs = -1;
    m_dueNs = firstOnsetDueNs;
    m_deviceName = device.deviceName();
    m_watchDefault =
        !device.isNull() && m_deviceName == QAudioDeviceInfo::defaultOutputDevice().deviceName();
    m_sinceListed.start();
    m_sinceReport.invalidate();
    if (!device.isNull())
        m_watch.start(m_deviceName);

    m_output = new QAudioOutput(device, format, this);
    const qint64 bytesPerSecond = qint64(m_stream->frameBytes()) * std::max(0, format.sampleRate());
    m_output->setBufferSize(int(std::min<qint64>(bytesPerSecond * kBufferMs / 1000, 1 << 24)));
    m_pending.clear();
    // Written to by this player, not pulled by the output: pulled, Qt's
    // PulseAudio output reads one 20 ms period per pass of its timer, about
    // as fast as the stream plays. PulseAudio waits for most of the buffer
    // before it starts a stream; PipeWire's PulseAudio service starts it
    // with the first period or two, a quantum or two of sound, and the stream
    // ran dry within its first 100 ms whenever a pass came late. Written
    // here, the whole buffer is there before the server starts it.
    m_device = m_output->start();
    // Connected once started: the start's own idle state is no underrun.
    // Queued: the output's reports must never run this player's code from
    // inside the output's own.
    connect(
        m_output, &QAudioOutput::stateChanged, this,
        [this](QAudio::State state) {
            if (state == QAudio::IdleState)
                ranDry();
            poll();
        },
        Qt::QueuedConnection);
    feed();
    m_sinceProgress.start();
    m_poll.start();
    m_clockPoll.start();
    m_feed.start();
}

void TrialPlayer::feed()
{
    if (!m_output || !m_device || !m_stream)
        return;
    const int frameBytes = m_stream->frameBytes();
    for (;;) {
        if (m_pending.isEmpty()) {
            const int frames = m_output->bytesFree() / frameBytes;
            if (frames <= 0)
                return;
            m_pending.resize(frames * frameBytes);
            m_stream->read(m_pending.data(), m_pending.size());
        }
        const qint64 written = m_device->write(m_pending);
        if (written <= 0)
            return;
        m_pending.remove(0, int(written));
        if (!m_pending.isEmpty())
            return; // the rest once the server has room for it
    }
}

void TrialPlayer::stop()
{
    m_poll.stop();
    m_clockPoll.stop();
    m_watch.stop();
    m_feed.stop();
    if (!m_output)
        return;
    QAudioOutput *o = m_output;
    m_output = nullptr;
    m_device = nullptr; // the output's, gone with it
    m_pending.clear();
    disconnect(o, nullptr, this, nullptr);
    o->stop();
    delete o;
}

void TrialPlayer::release(int ms)
{
    m_releasing = true;
    m_poll.stop();
    m_clockPoll.stop();
    m_watch.stop(); // nothing is reported any more
    QTimer::singleShot(std::max(0, ms), this, [this] {
        m_releaseDue = true;
        closeIfReleased();
    });
}

void TrialPlayer::closeAfter(TrialPlayer *next)
{
    if (!next || next == this)
        return;
    m_next = next;
    // Queued: closing an output inside the next player's poll could run its
    // events from there.
    connect(next, &TrialPlayer::placed, this, &TrialPlayer::closeIfReleased, Qt::QueuedConnection);
}

void TrialPlayer::closeIfReleased()
{
    if (!m_releaseDue)
        return;
    if (m_next && m_next->isPlaying() && !m_next->isPlaced()) {
        // Looked at again meanwhile: the next player may also stop or go
        // without reading it.
        QTimer::singleShot(kRecheckMs, this, &TrialPlayer::closeIfReleased);
        return;
    }
    m_releaseDue = false;
    stop();
    deleteLater();
}

qint64 TrialPlayer::reportedFrames() const
{
    if (!m_output || !m_stream)
        return 0;
    // Frames read from the stream but not yet written are held too.
    const int held = std::max(0, m_output->bufferSize() - m_output->bytesFree()) + m_pending.size();
    return std::max<qint64>(0, m_stream->framesRead() - held / m_stream->frameBytes());
}

qint64 TrialPlayer::frameTimeNs(qint64 frame) const
{
    if (m_zeroNs < 0 || m_rate <= 0)
        return -1;
    return m_zeroNs + m_leadNs + qint64(std::llround(double(frame) * 1e9 / m_rate));
}

qint64 TrialPlayer::playedFrames() const
{
    const qint64 reported = std::max<qint64>(reportedFrames(), m_lastPlayed);
    if (!m_sinceReport.isValid() || !m_stream)
        return reported;
    // Moved on at the sampling rate from the best-timed report (or, before
    // there is one, from when the last was seen).
    const qint64 moved = m_zeroNs >= 0
                             ? qint64(double(monotonicNowNs() - m_zeroNs) * m_rate / 1e9)
                             : m_lastPlayed + m_sinceReport.nsecsElapsed() * m_rate / 1000000000;
    // Not beyond what the output holds: a report is due by then.
    const qint64 limit =
        std::min(m_lastPlayed + qint64(m_rate) * kBufferMs / 1000, m_stream->framesRead());
    return std::max(reported, std::min(moved, limit));
}

void TrialPlayer::poll()
{
    if (!m_output || m_releasing)
        return;
    QAudioOutput *o = m_output;
    const QAudio::Error e = o->error();
    if (o->state() == QAudio::StoppedState || (e != QAudio::NoError && e != QAudio::UnderrunError))
        return fail(QString("the output stopped (error %1)").arg(int(e)));
    // A stream the server dropped (its sink removed, say) stays active for
    // ever but has no writable size left.
    if (o->bytesFree() < 0)
        return fail("the server dropped the stream");

    // A stream whose device went away may play on: PulseAudio moves it to
    // the default sink, PipeWire moves it or lets it play into nothing. The
    // server says so at once; the default naming another device, or the
    // device missing from the list, shows it where the server does not.
    const QString lost = m_watch.lost();
    if (!lost.isEmpty())
        return fail(lost);
    if (m_watchDefault && QAudioDeviceInfo::defaultOutputDevice().deviceName() != m_deviceName)
        return fail(QString("the default device %1 is gone").arg(m_deviceName));
    if (!m_watchDefault && !m_watch.following() && m_sinceListed.elapsed() >= kListedMs) {
        m_sinceListed.start();
        if (!outputDeviceNames().contains(m_deviceName))
            return fail(QString("the device %1 is gone").arg(m_deviceName));
    }

    sampleClock();
    const qint64 reported = reportedFrames();
    if (reported > m_lastPlayed) {
        m_lastPlayed = reported;
        m_sinceProgress.start();
        m_sinceReport.start();
    } else if (m_sinceProgress.elapsed() > (m_sinceReport.isValid() ? kStallMs : kStartMs)) {
        return fail(QString("the stream stands still at frame %1 (read %2, buffer %3, free %4, "
                            "state %5)")
                        .arg(reported)
                        .arg(m_stream->framesRead())
                        .arg(o->bufferSize())
                        .arg(o->bytesFree())
                        .arg(int(o->state())));
    }

    placeFirstOnset();
    if (!m_placed && m_stream->intervalCount() > 0 &&
        m_stream->framesRead() > m_stream->onsetFrame(0)) {
        m_placed = true;
        emit placed();
        if (!m_output || m_releasing) // stopped by a receiver
            return;
    }
    const qint64 taken = playedFrames();
    while (m_taken < m_stream->intervalCount() && taken >= m_stream->onsetFrame(m_taken))
        ++m_taken;
    // Announced as the sink gets them, the server's lead after it took them.
    const qint64 played = taken - qint64(std::llround(double(m_leadNs) * m_rate / 1e9));
    while (m_announced < m_stream->intervalCount() && played >= m_stream->onsetFrame(m_announced)) {
        emit intervalStarted(++m_announced);
        if (!m_output || m_releasing) // stopped by a receiver
            return;
    }
    if (!m_finished && m_announced == m_stream->intervalCount() && played >= m_stream->endFrame()) {
        m_finished = true;
        m_clockPoll.stop(); // the end is timed
        emit finished();
    }
}

void TrialPlayer::sampleClock()
{
    if (!m_output || m_releasing || !m_stream || m_rate <= 0)
        return;
    const qint64 reported = reportedFrames();
    if (reported <= 0)
        return;
    const qint64 zero = monotonicNowNs() - qint64(std::llround(double(reported) * 1e9 / m_rate));
    if (m_zeroNs < 0 || zero < m_zeroNs)
        m_zeroNs = zero;
}

void TrialPlayer::placeFirstOnset()
{
    if (m_dueNs < 0 || m_stream->intervalCount() == 0)
        return;
    const qint64 read = m_stream->framesRead();
    if (m_zeroNs < 0) {
        if (!m_stream->canMoveFirstOnset(read)) {
            m_dueNs = -1;
            qDebug() << "The trial keeps its place in the stream: the output read it before the "
                        "stream began to play";
        }
        return;
    }
    // Moved again at every poll, as the position's time grows closer, until
    // the output reads the first interval.
    const qint64 due = qint64(std::llround(double(m_dueNs - m_leadNs - m_zeroNs) * m_rate / 1e9));
    if (due >= read && m_stream->moveFirstOnset(due))
        return;
    m_dueNs = -1;
    const qint64 first = m_stream->onsetFrame(0);
    if (first < read && first <= due + 1)
        return; // placed at its due frame, and read there
    // Too late for its due frame: where it was made, T into the stream, as a
    // stream that starts late always had it (pulled nearer, it would fall
    // into the stream's first moments, when a busy server may run it dry).
    qDebug() << "The trial keeps its place in the stream," << (first - due) * 1000.0 / m_rate
             << "ms after its due time: the stream began to play too late";
}

void TrialPlayer::ranDry()
{
    if (!m_output || m_releasing || m_finished)
        return;
    // The stream is endless, so running dry means the output was not fed in
    // time and the server waits for more: what follows plays late. Before
    // the first interval that delays the whole trial alike; after it, the
    // rest of the trial would be off its grid.
    if (m_taken > 0)
        return fail(QString("the stream ran dry after interval %1 began").arg(m_taken));
    qWarning() << "The trial's stream ran dry before its first interval; the trial starts later";
    // What the position's time was is out of date: learnt anew from here.
    m_zeroNs = -1;
}

void TrialPlayer::fail(const QString &why)
{
    qDebug() << "Trial sound failed:" << why;
    qWarning("Audio stopped unexpectedly");
    stop();
    emit failed();
}
