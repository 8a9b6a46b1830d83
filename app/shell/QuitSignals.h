#pragma once

// SIGTERM, SIGINT and SIGHUP (a shutdown, a logout, Ctrl+C in a terminal) end the run through the
// quit path like a confirmed Quit. The handler only writes a byte into a pipe; the quit runs on the
// event loop, where the exit steps may do what they need.

#include <functional>

// Once per process, after the Qt application exists; `quit` runs once, on the main thread.
void QuitOnSignals(std::function<void()> quit);
