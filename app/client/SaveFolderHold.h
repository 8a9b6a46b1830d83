#pragma once
// The folder a save's file goes into, taken when the save is first sent: its identity goes with the
// save, and with the save sent again after its service was lost, so the service writes only into
// that folder however the path leads meanwhile. It is held open until the save ends, so a file
// system that numbers its folders only while they are in use (FUSE) keeps its number.

#include "FolderIdentity.h"
#include "HomeFiles.h"

#include <memory>
#include <optional>
#include <string>

struct SaveFolderHold {
  FolderIdentity identity;
  std::shared_ptr<const foundation::HeldFolder> held;
};

// The folder that holds the file at `savePath`, reached as the service reaches it (by the path, its
// links followed) with the calling thread's rights; nothing when the path leads to no folder or it
// cannot be opened (why: `error`, an errno). For a single save; a run holds its folders once
// (HeldSaveFolders.h).
std::optional<SaveFolderHold> HoldSaveFolder(const std::string& savePath, int* error = nullptr);
