#pragma once
// Which device a folder's files land on, as far as the system can tell. A write into a folder
// in memory or on a network share touches no local disk; a folder whose device cannot be told
// (a FUSE mount whose source names no device, a mount of unknown origin) may lie on any.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace foundation {

enum class FolderPlace {
  Memory,   // tmpfs, ramfs and the kernel's own file systems
  Network,  // nfs, cifs, sshfs and the like: off every local device
  Device,   // a known block device
  Unknown,  // may lie on any local device
};

struct FolderDevice {
  FolderPlace place = FolderPlace::Unknown;
  dev_t device = 0;  // the block device when place is Device
};

// The place a file system of this type (as the mount table names it) puts its files, when the
// type alone tells; Unknown otherwise (the source then decides).
FolderPlace PlaceOfFileSystemType(std::string_view type);

struct MountEntry {
  std::string type;    // "ext4", "fuse.sshfs", ...
  std::string source;  // "/dev/sda1", "fusefat", ...
};

// The entry of a /proc/self/mountinfo text for the device number a file's stat answers; the
// escapes of the text (\040 and the like) are undone. Empty type when none matches.
MountEntry MountEntryForDevice(std::string_view mountInfo, dev_t device);

// The folder itself or, while it does not exist yet, the nearest existing folder above it.
std::string NearestExistingFolder(const std::string& folder);

// True when the open file or folder lies in memory (tmpfs, ramfs).
bool InMemory(int fd);

// The folder's place: the folder, or while it does not exist the nearest existing folder above it.
FolderDevice DeviceOfFolder(const std::string& folder);

// The block devices whose blocks a device's data lies on: itself, the whole disk of a partition,
// what a mapped or RAID device is built on, and the device that holds a loop device's backing
// file, followed down; bounded.
std::vector<dev_t> DevicesBeneath(dev_t device);

}  // namespace foundation
