#include "MountTable.h"

#include <charconv>

namespace diskarbitration {
namespace {

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size()) break;
    size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return fields;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// The kernel writes space, tab, newline and backslash in paths as \ooo.
std::string Unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && field.size() - i > 3 && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
        IsOctal(field[i + 3])) {
      out.push_back(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

bool ParseDeviceNumber(std::string_view text, unsigned& major, unsigned& minor) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const char* begin = text.data();
  auto first = std::from_chars(begin, begin + colon, major);
  if (first.ec != std::errc() || first.ptr != begin + colon) return false;
  auto second = std::from_chars(begin + colon + 1, begin + text.size(), minor);
  return second.ec == std::errc() && second.ptr == begin + text.size();
}

}  // namespace

std::string DeviceNumberKey(unsigned major, unsigned minor) {
  return std::to_string(major) + ":" + std::to_string(minor);
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> entries;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    auto fields = SplitFields(text.substr(pos, end - pos));
    pos = end + 1;
    // id parent major:minor root mount-point options [optional...] - type source super-options
    size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    if (fields.size() < 6 || separator + 2 >= fields.size()) continue;
    MountEntry entry;
    if (!ParseDeviceNumber(fields[2], entry.major, entry.minor)) continue;
    entry.root = Unescape(fields[3]);
    entry.mountPoint = Unescape(fields[4]);
    entry.fsType = Unescape(fields[separator + 1]);
    entry.source = Unescape(fields[separator + 2]);
    entries.push_back(std::move(entry));
  }
  return entries;
}

MountPoints MountPointsByDevice(const std::vector<MountEntry>& entries) {
  MountPoints points;
  // Major 0 is an anonymous device (proc, tmpfs, ...): no disk behind it.
  for (const auto& entry : entries) {
    if (entry.major != 0 && entry.root == "/") points.emplace(DeviceNumberKey(entry.major, entry.minor), MountedVolume{entry.mountPoint, entry.fsType});
  }
  for (const auto& entry : entries) {
    if (entry.major != 0) points.emplace(DeviceNumberKey(entry.major, entry.minor), MountedVolume{entry.mountPoint, entry.fsType});
  }
  return points;
}

MountChanges DiffMountPoints(const MountPoints& before, const MountPoints& after) {
  MountChanges changes;
  for (const auto& [device, volume] : before) {
    auto now = after.find(device);
    if (now == after.end() || now->second.mountPoint != volume.mountPoint)
      changes.unmounted.emplace_back(device, volume.mountPoint);
  }
  for (const auto& [device, volume] : after) {
    auto was = before.find(device);
    if (was == before.end() || was->second.mountPoint != volume.mountPoint)
      changes.mounted.emplace_back(device, volume.mountPoint);
  }
  return changes;
}

}  // namespace diskarbitration
