#pragma once

// SIGTERM, SIGINT and SIGHUP (a logout, a kill, Ctrl+C) end the event loop
// as "Quit" does, so that what the program keeps at its end (the remembered
// panel) is kept then too. Call once, after the application object exists.
void quitOnTerminationSignals();
