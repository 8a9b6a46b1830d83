#pragma once
// What must still be done when the process ends at once, without its quit path: a signal the
// user insists with (QuitSignals.h). Each step is short: the steps run on a thread of their own
// while the rest of the process may be stuck, just before the end, and are waited for only a few
// seconds (a step may touch a target that stopped answering).

#include <cstdint>
#include <functional>

// Any thread; the id removes the step again.
uint64_t AddAbruptEndStep(std::function<void()> step);
void RemoveAbruptEndStep(uint64_t id);

// Runs every step added and not removed (the ending thread). A step list held elsewhere for
// longer than a moment, or steps still held after a few seconds, are not waited for: the end
// comes first.
void RunAbruptEndSteps();

// The quit path, just before it ends the process: once an abrupt end has begun, that end is the
// process's. A quit that finishes meanwhile (the steps end the service it waited for) waits for
// it, so the steps are not cut short and the process ends by the user's signal.
void AwaitAbruptEnd();
