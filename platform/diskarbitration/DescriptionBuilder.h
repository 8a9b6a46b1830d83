#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DeviceProbes.h"
#include "DeviceSource.h"
#include "DiskConfinement.h"
#include "MountTable.h"
#include "SysfsBlock.h"
#include "VolumeProbe.h"

namespace diskarbitration {

// Where descriptions are read from; tests point it at a fake tree.
struct DescriptionEnvironment {
  std::string sysRoot = "/sys";
  std::string devRoot = "/dev";
  std::string mountInfoPath = "/proc/self/mountinfo";
  // What udev found on each device when it appeared; empty to never look.
  std::string udevDataRoot = "/run/udev/data";
  VolumeProber prober = ProbeWithBlkid;
  ProbeLimits probeLimits;
  // The disks a test confined the list to (`kTestDisksVariable`); nothing for every device.
  std::optional<std::set<std::string>> confinedTo = ConfinedDisksOfProcess();
};

// What is known of a device without reading it: its sysfs facts and the tags udev keeps for it.
struct UnreadDevice {
  BlockDeviceFacts facts;
  ProbeTags tags;
  bool needsProbe = true;  // udev's tags do not tell what the device holds
};

// Nothing for a device that is gone or has no medium (size 0: an empty loop slot or card reader).
std::optional<UnreadDevice> ReadUnreadDevice(const DescriptionEnvironment& environment, const std::string& name);

// Fills a description from the device's facts, its probe tags and the mount table.
DiskAppearance BuildDescription(const BlockDeviceFacts& facts, const ProbeTags& tags, const MountPoints& mounts);

// Reads, probes (when udev's tags do not tell) and builds the description of a device; nothing
// for a device that is gone or has no medium. Waits for the probe: call it off the GUI thread.
std::optional<DiskAppearance> DescribeBlockDevice(const DescriptionEnvironment& environment, const std::string& name,
                                                  const MountPoints& mounts);

// The mount table read from the environment's mountinfo file (empty when it cannot be read).
MountPoints ReadMountPoints(const DescriptionEnvironment& environment);

// Reads a whole small text file (procfs, fixtures); false when it cannot be opened.
bool ReadTextFile(const std::string& path, std::string& text);

}  // namespace diskarbitration
