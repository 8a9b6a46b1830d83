#pragma once

#include <functional>
#include <map>
#include <string>

namespace diskarbitration {

// Tags found on a device: "TYPE", "VERSION", "LABEL", "UUID", "USAGE", "PTTYPE",
// "PART_ENTRY_NAME", "PART_ENTRY_TYPE", "PART_ENTRY_UUID"; empty when nothing was recognised.
using ProbeTags = std::map<std::string, std::string>;

// Probes the device node at a path. It may block on a slow or dead device: call it off the GUI thread.
using VolumeProber = std::function<ProbeTags(const std::string& devicePath)>;

// The libblkid prober: file systems and partition tables, read only.
ProbeTags ProbeWithBlkid(const std::string& devicePath);

}  // namespace diskarbitration
