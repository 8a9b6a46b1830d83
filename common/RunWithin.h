#pragma once
// Work at an end that cannot wait: a file system that stopped answering holds a call on it for as
// long as it likes, and the end must come anyway.
#include <chrono>
#include <functional>

// Runs `work` on a thread of its own and waits for it until `until`; true when it ended in time.
// Work still held then is left to its thread, which ends with the process: it must own (or share)
// everything it touches.
bool RunWithin(std::function<void()> work, std::chrono::steady_clock::time_point until);
