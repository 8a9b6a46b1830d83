#pragma once
// The application's main queue is the Qt event loop of the main thread.

#include <functional>

class QTimer;

// Runs `work` on the main thread on a later turn of its event loop (after `delayMs`).
void PostToMainQueue(std::function<void()> work, int delayMs = 0);

// Stops a main-thread timer and leaves its deletion to the event loop (a tick may be running);
// the pointer is null afterwards. Nothing happens for a null pointer.
void DisposeTimer(QTimer*& timer);
