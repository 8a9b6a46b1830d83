#pragma once
// The checks on a chosen recovery folder before anything is written: the volume it lies on must
// be known, must not be the volume being scanned (writing there would overwrite the deleted data
// the user wants back), must not be NTFS, and must have more free space than the selection.

#include "NSDiskModel.h"

#include <QString>

#include <cstdint>
#include <functional>

enum class RecoveryTargetVerdict {
  Start,          // recover
  NoVolume,       // no volume known for the folder: ask, the user may go on
  ScannedVolume,  // the folder lies on the scanned volume or disk: choose again
  Ntfs,           // NTFS volumes are not written: choose again
  NoSpace,        // free space unknown or not larger than the selection: ask, the user may go on
};

using PathDiskLookup = std::function<NSDiskModelPtr(const QString& path)>;

// A folder below "/private/var/root" (root's home) moved into the desktop user's home.
QString RewriteRootHomePath(const QString& path, const QString& homePath);

// True when the folder lies on the scanned device: inside its mount point, on the same volume,
// on a volume of the scanned whole disk, or on the disk that holds the scanned volume.
bool IsOnScannedDevice(const QString& folder, const NSDiskModelPtr& targetVolume, const NSDiskModelPtr& scanned);

RecoveryTargetVerdict CheckRecoveryTarget(const QString& folder, const NSDiskModelPtr& scanned, uint64_t selectedBytes,
                                          const PathDiskLookup& pathGetDiskModel);
