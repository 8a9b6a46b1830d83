#pragma once
// The kernel's table of mounts (/proc/self/mountinfo), read by the disk list and by the test of
// which device a folder lies on.

#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// One line of /proc/self/mountinfo.
struct MountInfoLine {
  unsigned major = 0;
  unsigned minor = 0;
  std::string root;        // folder of the file system that is mounted
  std::string mountPoint;  // where it is mounted
  std::string fsType;
  std::string source;
};

// Parses mountinfo text, undoing its escapes (\040 and the like); malformed lines are skipped.
std::vector<MountInfoLine> ParseMountInfo(std::string_view text);

}  // namespace foundation
