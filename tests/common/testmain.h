#pragma once

#include "processexit.h"

#include <QApplication>
#include <QtTest>

// QTEST_MAIN, but the process ends by leaveProcess once the test object and
// the application are gone: a test that played sound must not be failed, at
// its exit, by Qt's PulseAudio plugin's exit handler.
#define FDMD_TEST_MAIN(TestObject)                                                                 \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        int status = 0;                                                                            \
        {                                                                                          \
            QApplication app(argc, argv);                                                          \
            app.setAttribute(Qt::AA_Use96Dpi, true);                                               \
            TestObject tc;                                                                         \
            QTEST_SET_MAIN_SOURCE_PATH                                                             \
            status = QTest::qExec(&tc, argc, argv);                                                \
        }                                                                                          \
        leaveProcess(status);                                                                      \
    }
