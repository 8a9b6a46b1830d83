#pragma once
// Removing files at an end that cannot wait: a file system that stopped answering holds a
// removal for as long as it likes, and the end must come anyway.
#include <chrono>
#include <string>
#include <vector>

// Removes the files at `paths` (a link itself, never what it names) on a thread of its own and
// waits for that until `until`; true when every removal was tried in time. A removal still held
// then is left to the thread, which ends with the process.
bool UnlinkWithin(std::vector<std::string> paths, std::chrono::steady_clock::time_point until);
