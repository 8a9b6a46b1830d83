#pragma once
// The part files (RecoveryPartPath) this process writes, so that an end that cannot wait for their
// saves still removes them: the service ends at once with the process that started it, and a
// writer may be held meanwhile by a slow disk. A part file never holds a whole file. Each is known
// by its folder's descriptor and its name there, and removed through that descriptor with the
// rights of the user it was made for: a folder swapped for a link meanwhile leads nowhere.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "UserFileRights.h"

// Before the part file `name` is created in the folder open at `folder` for `owner` (none: the
// process's own rights); its entry's token, or 0 once the process ends: nothing is created then.
uint64_t PartFileCreating(int folder, const std::string& name, const std::optional<foundation::FileUser>& owner);
// After the create PartFileCreating allowed; `created`: the file is there.
void PartFileCreated(uint64_t token, bool created);
// The part file has its target's name now, or was removed: not this registry's to remove.
void PartFileGone(uint64_t token);
// Refuses any further part file and removes those there are, once creates under way have ended;
// takes at most `within`, whatever the targets do.
void RemovePartFilesInFlight(std::chrono::milliseconds within);
