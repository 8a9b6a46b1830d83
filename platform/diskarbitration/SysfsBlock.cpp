/*
 * Gathers what sysfs tells about a block device, and maps a device number to a kernel name. Both
 * resolve a link under the sysfs root to the real device folder, whose place in the tree then
 * gives the whole disk, the paths and mostly the protocol. A missing device or unusable size
 * yields nothing, while other missing attributes leave their fields empty or at their defaults.
 */
#include "SysfsBlock.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace diskarbitration {
namespace fs = std::filesystem;
namespace {

constexpr std::streamsize kAttributeLimit = 4096;

std::string Trim(std::string text) {
  const char* space = " \t\r\n";
  size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

// A file that cannot be opened reads as empty, just like a blank attribute; longer text is cut at
// the limit.
std::string ReadAttribute(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::string text(kAttributeLimit, '\0');
  in.read(text.data(), kAttributeLimit);
  text.resize(static_cast<size_t>(in.gcount()));
  return Trim(text);
}

template <typename Number>
std::optional<Number> ReadNumber(const fs::path& path) {
  std::string text = ReadAttribute(path);
  Number value{};
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be the number: "512" passes, while "512 B" or a value too large for the
  // type gives nothing.
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string UeventValue(const fs::path& dir, const std::string& key) {
  std::istringstream lines(ReadAttribute(dir / "uevent"));
  std::string line;
  while (std::getline(lines, line)) {
    // The "=" must follow the key directly, so a longer key that merely begins with it does not
    // match.
    if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
      return line.substr(key.size() + 1);
  }
  return {};
}

std::string RelativeTo(const fs::path& root, const fs::path& path) {
  std::error_code error;
  fs::path canonicalRoot = fs::canonical(root, error);
  if (error) return path.string();
  // Only the root is resolved here, so the path must already be canonical. Root "/sys" and
  // "/sys/devices/virtual/block/loop0" give "/devices/virtual/block/loop0".
  return "/" + path.lexically_relative(canonicalRoot).string();
}

// The first match wins, so a disk reached through USB is "USB" whatever its name or the rest of
// its path.
std::string ProtocolOf(const std::string& devicePath, const std::string& wholeName) {
  if (devicePath.find("/usb") != std::string::npos) return "USB";
  if (wholeName.rfind("nvme", 0) == 0) return "NVMe";
  if (devicePath.find("/ata") != std::string::npos) return "SATA";
  if (devicePath.find("virtio") != std::string::npos) return "Virtio";
  if (devicePath.rfind("/devices/virtual/", 0) == 0) return "Virtual Interface";
  return {};
}

bool HasPartitionChildren(const fs::path& wholeDir) {
  std::error_code error;
  for (fs::directory_iterator it(wholeDir, error), end; !error && it != end; it.increment(error)) {
    // The "partition" attribute tells partitions from other subfolders such as queue.
    if (it->is_directory(error) && fs::exists(it->path() / "partition", error)) return true;
  }
  return false;
}

}  // namespace

std::optional<BlockDeviceFacts> ReadBlockDeviceFacts(const std::string& sysRoot, const std::string& name) {
  // The name must stay a single path component, or it would lead out of class/block.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
  std::error_code error;
  fs::path node = fs::canonical(fs::path(sysRoot) / "class" / "block" / name, error);
  if (error) return std::nullopt;

  BlockDeviceFacts facts;
  facts.name = name;
  facts.isPartition = fs::exists(node / "partition", error);
  // The resolved folder of a partition lies inside its disk's: ".../sdb/sdb1" has the parent
  // "sdb".
  fs::path wholeDir = facts.isPartition ? node.parent_path() : node;
  facts.wholeName = wholeDir.filename().string();
  facts.hasPartitions = !facts.isPartition && HasPartitionChildren(node);

  auto sectors = ReadNumber<uint64_t>(node / "size");
  if (!sectors) return std::nullopt;
  // sysfs counts 512-byte sectors whatever the device's block size; refuse counts that would wrap.
  if (*sectors > UINT64_MAX / 512) return std::nullopt;
  facts.sizeBytes = *sectors * 512;
  // The queue folder belongs to the whole disk, so a partition takes its disk's block size.
  if (auto blockSize = ReadNumber<int64_t>(wholeDir / "queue" / "logical_block_size")) facts.logicalBlockSize = *blockSize;

  std::string number = ReadAttribute(node / "dev");
  size_t colon = number.find(':');
  // "8:17" gives major 8 and minor 17; without a colon both stay 0.
  if (colon != std::string::npos) {
    std::from_chars(number.data(), number.data() + colon, facts.major);
    std::from_chars(number.data() + colon + 1, number.data() + number.size(), facts.minor);
  }
  facts.removable = ReadAttribute(wholeDir / "removable") == "1";
  facts.readOnly = ReadAttribute(node / "ro") == "1";
  facts.model = ReadAttribute(wholeDir / "device" / "model");
  facts.vendor = ReadAttribute(wholeDir / "device" / "vendor");
  // virtio and PCI devices give a numeric vendor id there, not a name.
  if (facts.vendor.rfind("0x", 0) == 0) facts.vendor.clear();
  facts.revision = ReadAttribute(wholeDir / "device" / "rev");
  if (facts.revision.empty()) facts.revision = ReadAttribute(wholeDir / "device" / "firmware_rev");
  if (facts.isPartition) facts.partitionName = UeventValue(node, "PARTNAME");
  facts.devicePath = RelativeTo(sysRoot, node);
  facts.wholeDevicePath = RelativeTo(sysRoot, wholeDir);
  facts.protocol = ProtocolOf(facts.wholeDevicePath, facts.wholeName);
  return facts;
}

std::optional<std::string> BlockDeviceNameOf(const std::string& sysRoot, const std::string& deviceNumber) {
  std::error_code error;
  fs::path node = fs::canonical(fs::path(sysRoot) / "dev" / "block" / deviceNumber, error);
  if (error) return std::nullopt;
  // The link is named by number, such as "8:17"; the folder it leads to bears the kernel name.
  return node.filename().string();
}

}  // namespace diskarbitration
