/*
 * Turns termination signals into an ordinary event of the Qt loop. The handler writes the signal
 * number into one end of a socket pair; a notifier on the other end wakes the loop, where `keep`
 * and the quitting can run as normal code.
 */
#include "quitsignals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop does the rest.
void onSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &byte, 1);
}
} // namespace

void quitOnTerminationSignals(std::function<void()> keep)
{
    // A second call finds the pair open and does nothing. If no pair can be made, no handler is
    // installed and the signals keep their present effect.
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [keep] {
        char byte = 0;
        if (::read(g_pipe[1], &byte, 1) != 1)
            return;
        qInfo() << "signal" << int(byte) << "received: quitting";
        if (keep)
            keep();
        // The main loop is level 1, so more means a nested exec(). _exit skips destructors and
        // exit handlers; SIGTERM (15) gives status 143.
        if (QThread::currentThread()->loopLevel() > 1)
            ::_exit(128 + byte);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &action, nullptr);
}
