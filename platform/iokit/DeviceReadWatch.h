#pragma once
// How long a device has kept this process waiting. Every device read (ReadFullAt) notes when it
// is asked and each time the device hands back bytes, and every open of a device (which may read
// it: a partition table, a FUSE file system's answer) notes when it began, so a scan can tell a
// disk that stopped answering (a read or an open waits and nothing has come back for a while)
// from a slow one (its reads keep coming back, however slowly).

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string_view>

// A device as the kernel knows it: a block device by its number, an image file by its file
// system and inode.
struct DeviceKey {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const DeviceKey&) const = default;
};

// The key of what `fd` reads, or nullopt for anything but a block device or a regular file.
std::optional<DeviceKey> DeviceKeyOf(int fd);
// The same for what a stat of a name found.
std::optional<DeviceKey> DeviceKeyOf(const struct stat& st);
// The key of the device a BSD name or a path names, found without opening it (an open of a disk
// that stopped answering may wait too); nullopt when there is none.
std::optional<DeviceKey> DeviceKeyByName(std::string_view nameOrPath);

// For as long as a read (or an open) of the device waits; Answered each time the device hands
// back bytes or an error.
class DeviceReadUnderWay {
 public:
  explicit DeviceReadUnderWay(int fd);
  explicit DeviceReadUnderWay(std::optional<DeviceKey> key);
  ~DeviceReadUnderWay();
  DeviceReadUnderWay(const DeviceReadUnderWay&) = delete;
  DeviceReadUnderWay& operator=(const DeviceReadUnderWay&) = delete;
  void Answered();

 private:
  std::optional<DeviceKey> m_Key;
};

// How long a read or an open of the device has waited with nothing back since it was asked or
// since the device last answered; zero while none of them waits.
std::chrono::milliseconds DeviceSilence(const DeviceKey& key);
