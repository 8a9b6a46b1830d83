#pragma once
// The mount at a path, read from this process's mount table: asking the mount point itself would
// wait on a file system whose daemon hangs.
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

struct MountRecord {
  std::string device;  // "major:minor"
  std::string type;
};

inline std::optional<MountRecord> MountAt(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point, field;
    if (!(fields >> id >> parent >> device >> root >> point) || point != path) continue;
    while (fields >> field && field != "-") {  // the optional fields end at "-"
    }
    MountRecord record{device, ""};
    fields >> record.type;
    return record;
  }
  return std::nullopt;
}
