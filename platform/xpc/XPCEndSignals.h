#pragma once

// SIGTERM and SIGINT (a shutdown, an administrator, a supervisor) end the service the way its
// starter's end does: the steps added with xpcAddBeforeExit run (the part files of saves in
// flight go), then the process ends by that signal. A second one ends it at once. No handler
// runs: the signals are blocked in every thread and waited for by a thread of its own. Call it
// first in main, before any thread starts, since threads keep the signal mask they start with.
void xpcEndOnSignals();
