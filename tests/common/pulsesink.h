#pragma once

#include "outputchoice.h"

#include <QAudioDeviceInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QtTest>

// Takes the test server's null sink "testsink" away and puts it back, as a
// lab's sound device may vanish (unplugged, its server restarted).
namespace PulseSink {

// pactl's output; empty when it did not finish within 3 s (it is killed).
inline QString pactl(const QStringList &args, bool *ok = nullptr)
{
    QProcess p;
    p.start("pactl", args);
    const bool done = p.waitForFinished(3000);
    if (!done)
        p.kill();
    if (ok)
        *ok = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return done ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

// Unloads the null sink's module; streams playing on it are killed by the
// server, a real device failure. True when a module was unloaded.
inline bool drop()
{
    for (const QString &line : pactl({"list", "short", "modules"}).split('\n')) {
        if (line.section('\t', 1, 1) == "module-null-sink") {
            bool ok = false;
            pactl({"unload-module", line.section('\t', 0, 0)}, &ok);
            return ok;
        }
    }
    return false;
}

// Loads the null sink again if it is missing and makes it the default.
inline void restore()
{
    if (!pactl({"list", "short", "sinks"}).contains("testsink")) {
        pactl({"load-module", "module-null-sink", "sink_name=testsink", "rate=40000",
               "format=float32le", "channels=1"});
    }
    pactl({"set-default-sink", "testsink"});
}

// Waits (up to 5 s, handling events) until Qt sees a listed default output
// device, or none: Qt learns of the change from the server a moment later.
inline bool waitForDefaultDevice(bool present)
{
    QElapsedTimer t;
    t.start();
    while (outputDevice(kSystemDefaultOutput).isNull() == present && t.elapsed() < 5000)
        QTest::qWait(20);
    return outputDevice(kSystemDefaultOutput).isNull() != present;
}

} // namespace PulseSink
