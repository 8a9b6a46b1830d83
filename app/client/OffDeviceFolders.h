#pragma once
// The folders the application writes into on its own (preview copies, the automatic scan record)
// must not lie on the device being scanned: a write there could overwrite the very data the user
// wants back. These choose such a folder by the same test as a recovery folder.

#include "NSDiskModel.h"
#include "RecoveryTargetCheck.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// True when the folder, or while it does not exist yet the nearest folder above it that does, lies
// off the scanned device (`IsOnScannedDevice` with the volume the lookup finds for it; the disk
// manager's by default) and off every device this process reads (foundation's ReadDevices). A
// folder in memory (tmpfs, ramfs) or on a network share always does; one whose device cannot be
// told (a FUSE mount of no device) never does while a disk is scanned.
bool IsOffScannedDevice(const std::string& folder, const NSDiskModelPtr& scanned, const PathDiskLookup& lookup = {});

// The first folder that the check passes; nullopt when none does.
std::optional<std::string> ChooseOffDeviceFolder(
    const std::vector<std::string>& folders, const std::function<bool(const std::string& folder)>& offScannedDevice);

// The first of the folders that lies off the scanned device.
std::optional<std::string> FirstFolderOffScannedDevice(const std::vector<std::string>& folders,
                                                       const NSDiskModelPtr& scanned);
