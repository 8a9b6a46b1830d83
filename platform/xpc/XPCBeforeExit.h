#pragma once

// Work a service must not skip however it ends: with its starter (XPCParentWatch.h) or by a
// signal (XPCEndSignals.h).

// A function the process runs right before its end, for work that must not be skipped, such as
// tidying a file; those added run in the order added (at most four). Each bounds its own wait.
void xpcAddBeforeExit(void (*beforeExit)());
// Runs those added, once per process: a caller that comes while they run waits until they have.
void xpcRunBeforeExit();
