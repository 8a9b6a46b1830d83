#pragma once

#include <sys/types.h>

// Ends this process (exit status 0) as soon as process `starter` has ended.
void xpcExitWhenProcessEnds(pid_t starter);
// A function the process runs right before that end (one at a time; the last set wins), for
// work that must not be skipped, such as tidying a file.
void xpcSetBeforeExit(void (*beforeExit)());
