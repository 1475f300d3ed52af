#pragma once

#include "../tests/common/sinkrecording.h"
#include "listenerkeys.h"
#include "mainwindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <optional>

// Plays `trials` trials of the run `w` has opened up to its listener window,
// from "I am ready", each answered through `keys` as a listener would, while
// `rec` records the sink on `clock`; `onSound` sees every soundPlaying index
// first. What was heard, up to 300 ms after the last answer; none when the
// recording received nothing. A run that never ends stops after `limitMs`.
inline std::optional<QVector<float>> recordAnsweredTrials(MainWindow &w, ListenerKeys &keys,
                                                          SinkRecorder &rec,
                                                          const QElapsedTimer &clock, int trials,
                                                          int limitMs,
                                                          const std::function<void(int)> &onSound)
{
    QEventLoop runDone;
    int answered = 0;
    const QMetaObject::Connection c =
        QObject::connect(&w, &MainWindow::soundPlaying, [&](int index) {
            onSound(index);
            if (index != -1)
                return;
            if (++answered > trials) {
                runDone.quit();
                return;
            }
            keys.answerLater(answered, w.data.stimPosition);
        });
    if (!rec.start(clock)) {
        QObject::disconnect(c);
        return std::nullopt;
    }
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &runDone, &QEventLoop::quit);
    limit.start(limitMs);
    keys.ready();
    runDone.exec();
    QObject::disconnect(c);
    QEventLoop gap;
    QTimer::singleShot(300, &gap, &QEventLoop::quit);
    gap.exec();
    return rec.stop();
}
