#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace diskarbitration {

// What sysfs tells about one block device (/sys/class/block/<name>).
struct BlockDeviceFacts {
  std::string name;           // kernel name: sdb1, nvme0n1p2, loop0p1
  std::string wholeName;      // the whole disk holding it (its own name for a whole disk)
  bool isPartition = false;
  bool hasPartitions = false;
  uint64_t sizeBytes = 0;
  int64_t logicalBlockSize = 512;
  unsigned major = 0;
  unsigned minor = 0;
  bool removable = false;
  bool readOnly = false;
  std::string model;
  std::string vendor;
  std::string revision;
  std::string partitionName;  // GPT partition name, when the table has one
  std::string devicePath;     // sysfs path of the node, relative to the sysfs root
  std::string wholeDevicePath;
  std::string protocol;       // "USB", "NVMe", "SATA", "Virtio", "Virtual Interface" or empty
};

// Reads the facts of a device under a sysfs root ("/sys", or a fake tree in tests).
std::optional<BlockDeviceFacts> ReadBlockDeviceFacts(const std::string& sysRoot, const std::string& name);

// The kernel name of the block device with this number, through <sysRoot>/dev/block/M:m.
std::optional<std::string> BlockDeviceNameOf(const std::string& sysRoot, const std::string& deviceNumber);

}  // namespace diskarbitration
