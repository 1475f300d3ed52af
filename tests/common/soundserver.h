#pragma once

#include "outputchoice.h"

#include <QAudioDeviceInfo>
#include <QtTest>

// For a test that needs the listener window or a trial's sound: without a
// sound server there is no output device, "Go" stops at its "Warning" box and
// no listener window opens. The test says so and is skipped rather than
// hanging on the box or failing on the missing window.
#define SKIP_WITHOUT_SOUND_SERVER()                                                                \
    do {                                                                                           \
        if (outputDevice(kSystemDefaultOutput).isNull())                                           \
            QSKIP("No sound server: there is no output device to play on (start PulseAudio or "    \
                  "PipeWire, as scripts/test does)");                                              \
    } while (false)
