#pragma once
// The application's main queue is the Qt event loop of the main thread.

#include <functional>

// Runs `work` on the main thread on a later turn of its event loop (after `delayMs`).
void PostToMainQueue(std::function<void()> work, int delayMs = 0);
