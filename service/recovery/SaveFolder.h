#pragma once
// The folder a save's file is to go into, as the client saw it when it sent the save: its device
// and inode, on the thread that writes the save. The target opens the folder by its path and
// refuses to write into another one (CRecoveryTarget::Create). None for a save that named no
// folder (an older client's): the path is taken as it leads.

#include "SaveScope.h"

#include <cstdint>
#include <optional>

struct SaveFolderIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const SaveFolderIdentity&) const = default;
};

using SaveFolderScope = SaveScope<SaveFolderIdentity>;

// The calling thread's save folder (SaveFolderScope), none outside a save.
inline const std::optional<SaveFolderIdentity>& CurrentSaveFolder() { return SaveFolderScope::Current(); }
