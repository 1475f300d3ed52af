#pragma once

// Ends the process with `status`, once everything of the program is closed,
// without the exit handlers of the libraries it loaded.
//
// Qt's PulseAudio plugin disconnects from the server in an exit handler
// without holding its main loop's lock, while the loop's thread may still be
// dispatching: about one exit in 270 then aborts in libpulse (or crashes),
// after the program has done everything right. Leaving before that handler
// avoids the race. The standard streams are flushed first.
[[noreturn]] void leaveProcess(int status);
