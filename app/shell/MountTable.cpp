/*
 * Takes the mount points out of mountinfo text and builds the system's mount operations on top of
 * that. Each line is split at white space, and its fifth field is decoded and kept.
 */
#include "MountTable.h"

#include <sys/mount.h>

#include <algorithm>
#include <sstream>

#include "AtomicFile.h"

namespace {

constexpr size_t kMaxMountinfoBytes = 64u << 20;

std::string DecodeOctalEscapes(const std::string& field) {
  std::string decoded;
  for (size_t i = 0; i < field.size(); ++i) {
    // An escape needs four characters, the backslash and three octal digits: "\040" is 4 * 8 = 32,
    // a space. Anything else is copied unchanged.
    if (field[i] == '\\' && field.size() - i >= 4) {
      const std::string digits = field.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        decoded += static_cast<char>(std::stoi(digits, nullptr, 8));
        // The loop's own step skips the fourth character.
        i += 3;
        continue;
      }
    }
    decoded += field[i];
  }
  return decoded;
}

}  // namespace

std::vector<std::string> MountPointsFromMountinfo(const std::string& mountinfo) {
  std::vector<std::string> points;
  std::istringstream lines(mountinfo);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string field;
    // Splitting at white space works because the kernel escapes spaces inside a field. A line with
    // fewer than five fields adds nothing.
    for (int index = 1; index <= 5 && fields >> field; ++index) {
      if (index == 5) points.push_back(DecodeOctalEscapes(field));
    }
  }
  return points;
}

MountOperations MountOperations::System() {
  MountOperations operations;
  operations.isMountPoint = [](const std::string& path) {
    const auto text = foundation::ReadWholeFile("/proc/self/mountinfo", kMaxMountinfoBytes);
    if (!text) return false;
    const auto points = MountPointsFromMountinfo(*text);
    return std::find(points.begin(), points.end(), path) != points.end();
  };
  operations.unmount = [](const std::string& path) { return umount2(path.c_str(), UMOUNT_NOFOLLOW) == 0; };
  return operations;
}
