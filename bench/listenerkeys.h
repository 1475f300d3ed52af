#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVector>
#include <QWidget>

// The listener's keys as a window system delivers them: posted to the
// listener window, stamped in whole ms on the monotonic clock, and handled
// from its event loop a little later than pressed. Each press's time is kept
// on the bench's clock ("I am ready" and every answer).
class ListenerKeys
{
public:
    // `clock` has just been started.
    ListenerKeys(QWidget *window, const QElapsedTimer &clock)
        : m_window(window)
        , m_clock(clock)
        , m_clockBaseNs(QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs() -
                        clock.nsecsElapsed())
    {}

    void press(Qt::Key key, const QString &text)
    {
        const qint64 at = m_clock.nsecsElapsed();
        m_pressedNs.append(at);
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            auto *e = new QKeyEvent(type, key, Qt::NoModifier, text);
            e->setTimestamp(ulong((m_clockBaseNs + at) / 1000000));
            QCoreApplication::postEvent(m_window, e);
        }
    }

    void ready() { press(Qt::Key_Space, " "); }

    // Answer number `answered`, the right one for a deviant in interval 2 or
    // 3, given 150 to 340 ms after the answer window opened: a different wait
    // each trial, so that answers fall at every phase of the output's cycle.
    void answerLater(int answered, int deviant)
    {
        const int waitMs = 150 + (answered * 37) % 191;
        QTimer::singleShot(waitMs, Qt::PreciseTimer, m_window, [this, deviant] {
            press(deviant == 2 ? Qt::Key_2 : Qt::Key_3, deviant == 2 ? "2" : "3");
        });
    }

    // When each key was pressed, on the bench's clock.
    const QVector<qint64> &pressedNs() const { return m_pressedNs; }

private:
    QPointer<QWidget> m_window;
    const QElapsedTimer &m_clock;
    const qint64 m_clockBaseNs; // the clock's start on the monotonic clock
    QVector<qint64> m_pressedNs;
};
