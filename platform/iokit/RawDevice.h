#pragma once
// Raw devices: the one place where a BSD name becomes a device path, and the
// read-only access every device reader shares.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// "<dir>/<name>", dir being $MIRENDALE_DEVICE_DIR or "/dev". Names that are
// empty, hold "/" or NUL, or are "." or ".." are refused (nullopt).
std::optional<std::string> ResolveDevicePath(std::string_view bsdName);

// Opens the device of that name in the device folder read-only (close-on-exec), or -1. The name
// is never followed as a link (/dev/stdout, or one planted among test images, leads out of the
// folder), and only a block device is opened; in a folder of images given by
// $MIRENDALE_DEVICE_DIR, a regular file too.
int OpenDeviceByName(std::string_view bsdName);

// Opens the device at an absolute path read-only (close-on-exec), or -1, by the rule of
// OpenDeviceByName in the path's folder: the last component is not followed as a link, and only
// a block device is opened, or a regular file directly in the folder of images given by
// $MIRENDALE_DEVICE_DIR.
// A block device opened here or by name is noted as read (foundation's ReadDevices) before
// anything is read from it.
int OpenDeviceByPath(std::string_view path);

// Notes the device of a BSD name (through ResolveDevicePath) or of a path as read: the
// application does so before it asks the service to read it.
void NoteDeviceReadByName(std::string_view nameOrPath);

struct DeviceGeometry {
  int64_t size = 0;         // bytes
  uint32_t sectorSize = 0;  // bytes per logical sector
};

// Block device: BLKGETSIZE64 and BLKSSZGET; regular file: its length and 512.
std::optional<DeviceGeometry> QueryDeviceGeometry(int fd);

// pread until `len` bytes, the end of the data or an error, at most a mebibyte at a time, noted
// in DeviceReadWatch. Answers the bytes read, or -1 when an error came before any byte.
int64_t ReadFullAt(int fd, uint8_t* dst, size_t len, int64_t offset);
