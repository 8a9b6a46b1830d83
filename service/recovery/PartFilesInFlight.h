#pragma once
// The part files (RecoveryPartPath) this process writes, so that an end that cannot wait for their
// saves still removes them: the service ends at once with the process that started it, and a
// writer may be held meanwhile by a slow disk. A part file never holds a whole file.
#include <chrono>
#include <string>

// Before a part file is created; false once the process ends: nothing is created then.
bool PartFileCreating(const std::string& path);
// After the create PartFileCreating allowed; `created`: the file is there.
void PartFileCreated(const std::string& path, bool created);
// The part file has its target's name now, or was removed: not this registry's to remove.
void PartFileGone(const std::string& path);
// Refuses any further part file and removes those there are, once creates under way have ended;
// takes at most `within`, whatever the targets do.
void RemovePartFilesInFlight(std::chrono::milliseconds within);
