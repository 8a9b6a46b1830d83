#pragma once

#include <optional>
#include <set>
#include <string>

namespace diskarbitration {

// Tests confine the disk list to the devices they made, so that no other process's device is
// probed: the whole disks named (kernel names, separated by commas or spaces) and their
// partitions. Set and empty, no device at all. A root run acting for a user never sees it: its
// environment keeps no MIRENDALE_* variable.
inline constexpr char kTestDisksVariable[] = "MIRENDALE_TEST_DISKS";

// The whole disks a value of the variable names; nothing (every device) for no value.
std::optional<std::set<std::string>> ConfinedDisks(const char* value);

// The confinement this process's environment asks for.
std::optional<std::set<std::string>> ConfinedDisksOfProcess();

// True when the device is one of the disks or a partition of one ("sdb1" of "sdb", "loop7p1" of
// "loop7", "nvme0n1p2" of "nvme0n1"); every device is when nothing confines the list.
bool WithinConfinement(const std::optional<std::set<std::string>>& disks, const std::string& name);

}  // namespace diskarbitration
