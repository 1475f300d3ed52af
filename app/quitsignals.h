#pragma once

#include <functional>

// SIGTERM, SIGINT and SIGHUP (a logout, a kill, Ctrl+C) end the event loop
// as "Quit" does, after `keep` has run (it keeps what the program keeps at
// its end: the remembered panel). Inside a modal dialog the program cannot
// leave its loops in order (a save dialog asks again until it is answered),
// so there it ends at once after `keep`, as the signal's default would: the
// run's journal holds the trials. Call once, after the application object
// exists.
void quitOnTerminationSignals(std::function<void()> keep);
