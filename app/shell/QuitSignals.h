#pragma once

// SIGTERM, SIGINT and SIGHUP (a shutdown, a logout, Ctrl+C in a terminal) end the run through the
// quit path like a confirmed Quit. The handler only writes a byte into a pipe; the quit runs on the
// event loop, where the exit steps may do what they need.
//
// A quit may wait for a save to stop cleanly. A second SIGTERM or SIGINT ends the process at once,
// by that signal, whatever the event loop is doing, after the steps an abrupt end owes
// (AbruptEndSteps.h); SIGHUP never does: a logout sends it right after SIGTERM.

#include <functional>

// Once per process, after the Qt application exists; `quit` runs once, on the main thread.
void QuitOnSignals(std::function<void()> quit);
