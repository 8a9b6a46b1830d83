#pragma once

#include <optional>
#include <string>
#include <vector>

#include "DeviceSource.h"
#include "MountTable.h"
#include "SysfsBlock.h"
#include "VolumeProbe.h"

namespace diskarbitration {

// Where descriptions are read from; tests point it at a fake tree.
struct DescriptionEnvironment {
  std::string sysRoot = "/sys";
  std::string devRoot = "/dev";
  std::string mountInfoPath = "/proc/self/mountinfo";
  VolumeProber prober = ProbeWithBlkid;
};

// Fills a description from the device's facts, its probe tags and the mount table.
DiskAppearance BuildDescription(const BlockDeviceFacts& facts, const ProbeTags& tags, const MountPoints& mounts);

// Reads, probes and builds the description of a device; nothing for a device that is gone or has
// no medium (size 0: an empty loop slot or card reader). May block: call it off the GUI thread.
std::optional<DiskAppearance> DescribeBlockDevice(const DescriptionEnvironment& environment, const std::string& name,
                                                  const MountPoints& mounts);

// The mount table read from the environment's mountinfo file (empty when it cannot be read).
MountPoints ReadMountPoints(const DescriptionEnvironment& environment);

// Reads a whole small text file (procfs, fixtures); false when it cannot be opened.
bool ReadTextFile(const std::string& path, std::string& text);

}  // namespace diskarbitration
