/*
 * Tells whether a folder's files land in memory, on the network or on a block device, and which
 * devices lie beneath that one. DeviceOfFolder asks the file system itself first, then the type in
 * the mount table, then the device number, and last the mount's source. DevicesBeneath follows
 * sysfs down through Gather, which calls DeviceOfFolder again for the file behind a loop device,
 * so the two halves depend on each other. What cannot be read ends as Unknown or as a shorter
 * list, not as an error.
 */
#include "FolderDevice.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "AtomicFile.h"
#include "MountInfo.h"
#include "StandardPaths.h"

namespace foundation {

namespace {

// The mount table of a busy machine stays far below this; sysfs attribute files are tiny.
constexpr size_t kMaxMountInfoBytes = 8 << 20;
constexpr size_t kMaxSysfsBytes = 4096;
// Partitions, mapped devices, RAID members and loop files seldom stack more than a few deep.
constexpr int kMaxDepth = 8;
// Together with the depth limit this bounds the recursion in Gather, whatever sysfs answers.
constexpr size_t kMaxDevices = 64;

constexpr std::array<std::string_view, 12> kMemoryTypes = {"tmpfs",  "ramfs",   "devtmpfs", "proc",
                                                           "sysfs",  "devpts",  "mqueue",   "hugetlbfs",
                                                           "cgroup", "cgroup2", "debugfs",  "securityfs"};
// Matched as whole names, so a FUSE type needs its "fuse." prefix here; one that is not listed
// stays Unknown and is judged by its device or source.
constexpr std::array<std::string_view, 21> kNetworkTypes = {"nfs",
                                                            "nfs4",
                                                            "cifs",
                                                            "smb3",
                                                            "smbfs",
                                                            "ncpfs",
                                                            "afs",
                                                            "ceph",
                                                            "glusterfs",
                                                            "lustre",
                                                            "9p",
                                                            "davfs",
                                                            "fuse.sshfs",
                                                            "fuse.rclone",
                                                            "fuse.s3fs",
                                                            "fuse.gcsfuse",
                                                            "fuse.curlftpfs",
                                                            "fuse.glusterfs",
                                                            "fuse.davfs2",
                                                            "fuse.cephfs",
                                                            "fuse.smbnetfs"};

bool IsOneOf(std::string_view type, const auto& list) {
  return std::find(list.begin(), list.end(), type) != list.end();
}

// Major 8, minor 1 gives "/sys/dev/block/8:1", a link to the device's own folder in sysfs.
std::string SysfsOf(dev_t device) {
  return "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

std::optional<dev_t> DeviceNumberFile(const std::string& path) {
  const auto text = ReadWholeFile(path, kMaxSysfsBytes);
  if (!text) return std::nullopt;
  unsigned long majorNumber = 0;
  unsigned long minorNumber = 0;
  char colon = 0;
  std::istringstream fields(*text);
  // A sysfs "dev" file holds text such as "8:1" and a newline; the stream stops at the newline, so
  // it needs no trimming.
  if (!(fields >> majorNumber >> colon >> minorNumber) || colon != ':') return std::nullopt;
  return makedev(majorNumber, minorNumber);
}

bool IsBlockDevice(dev_t device) {
  struct stat info {};
  // Major 0 marks the anonymous numbers of file systems without a block device of their own; other
  // numbers count only if sysfs lists them as block devices.
  return major(device) != 0 && ::stat(SysfsOf(device).c_str(), &info) == 0;
}

// Adds the device, then goes down by three ways: from a partition to its disk, from a stacked
// device to its slaves, and from a loop device to the device holding its backing file. For a RAID
// over sda1 and sdb1 the list becomes the RAID, sda1, sda, sdb1, sdb.
void Gather(dev_t device, int depth, std::vector<dev_t>& found) {
  if (depth > kMaxDepth || found.size() >= kMaxDevices) return;
  // A device reached by two ways, such as a disk with two partitions in use, is listed and
  // followed once; this also ends a cycle.
  if (std::find(found.begin(), found.end(), device) != found.end()) return;
  found.push_back(device);
  std::error_code error;
  // The link must be resolved first: only in the real path is the parent of a partition's folder
  // the folder of its disk.
  const std::filesystem::path node = std::filesystem::canonical(SysfsOf(device), error);
  if (error) return;
  // A partition's folder sits in its whole disk's.
  if (std::filesystem::exists(node / "partition", error)) {
    if (const auto whole = DeviceNumberFile((node.parent_path() / "dev").string())) Gather(*whole, depth + 1, found);
  }
  // Most devices have no "slaves" folder or an empty one; with the error code given, a missing one
  // makes the loop run zero times instead of throwing.
  for (const auto& slave : std::filesystem::directory_iterator(node / "slaves", error)) {
    if (const auto lower = DeviceNumberFile((slave.path() / "dev").string())) Gather(*lower, depth + 1, found);
    if (found.size() >= kMaxDevices) return;
  }
  // Only loop devices have this file. The extra byte leaves room for the newline sysfs puts after
  // the path.
  if (const auto backing = ReadWholeFile((node / "loop" / "backing_file").string(), PATH_MAX + 1)) {
    std::string file = *backing;
    while (!file.empty() && file.back() == '\n') file.pop_back();
    const FolderDevice holder = DeviceOfFolder(ParentFolder(file));
    // A backing file in memory, on the network or in an unknown place adds nothing to the list.
    if (holder.place == FolderPlace::Device) Gather(holder.device, depth + 1, found);
  }
}

}  // namespace

std::string NearestExistingFolder(const std::string& folder) {
  std::filesystem::path path(folder);
  std::error_code error;
  while (!path.empty() && !std::filesystem::exists(path, error)) {
    // The parent of "/" is "/" itself, so without this the loop would not end if even the root
    // could not be examined.
    if (path == path.parent_path()) break;
    path = path.parent_path();
  }
  return path.empty() ? std::string("/") : path.string();
}

FolderPlace PlaceOfFileSystemType(std::string_view type) {
  if (IsOneOf(type, kMemoryTypes)) return FolderPlace::Memory;
  if (IsOneOf(type, kNetworkTypes)) return FolderPlace::Network;
  return FolderPlace::Unknown;
}

MountEntry MountEntryForDevice(std::string_view mountInfo, dev_t device) {
  // The first matching line wins: one device mounted in several places has several lines with the
  // same number.
  for (const MountInfoLine& line : ParseMountInfo(mountInfo))
    if (line.major == major(device) && line.minor == minor(device)) return {line.fsType, line.source};
  return {};
}

namespace {

bool MemoryFileSystem(const struct statfs& system) {
  return system.f_type == TMPFS_MAGIC || system.f_type == RAMFS_MAGIC;
}

}  // namespace

bool InMemory(int fd) {
  struct statfs system {};
  return ::fstatfs(fd, &system) == 0 && MemoryFileSystem(system);
}

FolderDevice DeviceOfFolder(const std::string& folder) {
  if (folder.empty()) return {};
  const std::string existing = NearestExistingFolder(folder);
  struct statfs system {};
  // Answered without the mount table, so tmpfs and ramfs are recognised even when that table
  // cannot be read.
  if (::statfs(existing.c_str(), &system) == 0 && MemoryFileSystem(system)) return {FolderPlace::Memory, 0};
  struct stat info {};
  if (::stat(existing.c_str(), &info) != 0) return {};
  const auto table = ReadWholeFile("/proc/self/mountinfo", kMaxMountInfoBytes);
  const MountEntry entry = table ? MountEntryForDevice(*table, info.st_dev) : MountEntry{};
  const FolderPlace byType = PlaceOfFileSystemType(entry.type);
  // Must come before the device checks: a network type settles the place whatever its source looks
  // like.
  if (byType != FolderPlace::Unknown) return {byType, 0};
  if (IsBlockDevice(info.st_dev)) return {FolderPlace::Device, info.st_dev};
  // File systems on anonymous numbers (btrfs, a FUSE mount of a device) name the device as source.
  struct stat source {};
  if (entry.source.rfind("/dev/", 0) == 0 && ::stat(entry.source.c_str(), &source) == 0 && S_ISBLK(source.st_mode))
    return {FolderPlace::Device, source.st_rdev};
  return {};
}

std::vector<dev_t> DevicesBeneath(dev_t device) {
  std::vector<dev_t> found;
  // The device itself comes first in the list, even when sysfs knows nothing about it.
  Gather(device, 0, found);
  return found;
}

}  // namespace foundation
