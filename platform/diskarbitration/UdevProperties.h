#pragma once

#include <string>
#include <string_view>

#include "VolumeProbe.h"

namespace diskarbitration {

// Probe tags from udev-style properties ("ID_FS_TYPE=vfat" lines, each after `linePrefix`), as the
// blkid tool prints them with "-o udev" and as the udev database keeps them. "\xHH" escapes in
// values are decoded; lines without the prefix are skipped.
ProbeTags TagsFromUdevProperties(std::string_view text, std::string_view linePrefix = {});

// What udev found on the device when it appeared, from its database under `databaseRoot`
// ("/run/udev/data"); no read of the device. Empty when udev keeps nothing for it.
ProbeTags ReadUdevDatabaseTags(const std::string& databaseRoot, unsigned major, unsigned minor);

// True when the tags tell what the device holds, so no probe of the device is needed.
bool TagsTellContent(const ProbeTags& tags);

}  // namespace diskarbitration
