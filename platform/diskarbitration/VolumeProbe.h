#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>

namespace diskarbitration {

// Tags found on a device: "TYPE", "VERSION", "LABEL", "UUID", "USAGE", "PTTYPE",
// "PART_ENTRY_NAME", "PART_ENTRY_TYPE", "PART_ENTRY_UUID"; empty when nothing was recognised.
using ProbeTags = std::map<std::string, std::string>;

// Probes the device node at a path and waits for the answer: call it off the GUI thread.
using VolumeProber = std::function<ProbeTags(const std::string& devicePath)>;

// How long the waiting probe waits for a device before it takes it as one that does not answer.
inline constexpr std::chrono::seconds kProbeWaitLimit{10};

// The blkid prober: file systems and partition tables, read only, in a child process; a device
// that does not answer within the wait limit gives no tags and its child is left behind.
ProbeTags ProbeWithBlkid(const std::string& devicePath);

}  // namespace diskarbitration
