/*
 * Builds a disk's description from three sources: sysfs facts, probe tags and the mount table.
 * DescribeBlockDevice reads the facts and udev's tags, runs the prober only if those tags fall
 * short, then passes all of it to BuildDescription, which does no reading of its own. The mount
 * table is read separately and handed in by the caller.
 */
#include "DescriptionBuilder.h"

#include <fstream>
#include <iterator>

#include "UdevProperties.h"
#include "VolumeKind.h"

namespace diskarbitration {
namespace {

// A missing tag and an empty one look the same to the callers.
std::string Tag(const ProbeTags& tags, const char* key) {
  auto found = tags.find(key);
  return found == tags.end() ? std::string() : found->second;
}

// Leaves the key out rather than storing empty text, so readers can take presence as known.
void PutText(DADescription& description, const char* key, const std::string& value) {
  if (!value.empty()) description[key] = value;
}

std::string PartitionScheme(const std::string& tableType) {
  if (tableType == "gpt") return "GUID_partition_scheme";
  if (tableType == "dos") return "FDisk_partition_scheme";
  // Other table types pass through under their own name, and an empty one stays empty for PutText
  // to drop.
  return tableType;
}

std::string MediaName(const BlockDeviceFacts& facts) {
  if (facts.isPartition) return facts.partitionName;
  // The space is added only when both parts exist, so a lone model or vendor has no stray blank.
  if (facts.vendor.empty()) return facts.model;
  if (facts.model.empty()) return facts.vendor;
  return facts.vendor + " " + facts.model;
}

}  // namespace

DiskAppearance BuildDescription(const BlockDeviceFacts& facts, const ProbeTags& tags, const MountPoints& mounts) {
  DiskAppearance appearance;
  // A device without a parent disk stands as its own whole.
  appearance.wholeBSDName = facts.wholeName.empty() ? facts.name : facts.wholeName;
  DADescription& d = appearance.description;

  d[kDAMediaBSDName] = facts.name;
  // The casts select the variant's integer type.
  d[kDAMediaBSDMajor] = static_cast<int64_t>(facts.major);
  d[kDAMediaBSDMinor] = static_cast<int64_t>(facts.minor);
  // Spelled as a std::string because, under older variant rules, a bare literal would become the
  // bool.
  d[kDAMediaKind] = std::string("IOMedia");
  d[kDAMediaSize] = static_cast<int64_t>(facts.sizeBytes);
  d[kDAMediaBlockSize] = facts.logicalBlockSize;
  d[kDAMediaWhole] = !facts.isPartition;
  d[kDAMediaLeaf] = facts.isPartition || !facts.hasPartitions;
  d[kDAMediaRemovable] = facts.removable;
  d[kDAMediaEjectable] = facts.removable;
  d[kDAMediaWritable] = !facts.readOnly;
  d[kDAMediaPath] = facts.devicePath;
  PutText(d, kDAMediaName, MediaName(facts));
  PutText(d, kDAMediaContent, facts.isPartition ? Tag(tags, "PART_ENTRY_TYPE") : PartitionScheme(Tag(tags, "PTTYPE")));
  PutText(d, kDAMediaUUID, Tag(tags, "PART_ENTRY_UUID"));

  PutText(d, kDADeviceModel, facts.model);
  PutText(d, kDADeviceVendor, facts.vendor);
  PutText(d, kDADeviceRevision, facts.revision);
  PutText(d, kDADevicePath, facts.wholeDevicePath);
  PutText(d, kDADeviceProtocol, facts.protocol);
  d[kDADeviceInternal] = !facts.removable && facts.protocol != "USB";

  // Matched by major and minor number, not by device name.
  auto mount = mounts.find(DeviceNumberKey(facts.major, facts.minor));
  // A device the probe could not open still tells its file system through its mount.
  std::string type = Tag(tags, "TYPE");
  if (type.empty() && mount != mounts.end()) type = mount->second.fsType;
  // Only a file system gives a volume; RAID members, encrypted containers and swap do not.
  std::string usage = Tag(tags, "USAGE");
  // Empty usage is let through so that a type known only from the mount can still give a volume;
  // MapFileSystem then decides.
  if (usage.empty() || usage == "filesystem") {
    if (auto kind = MapFileSystem(type, Tag(tags, "VERSION"))) {
      d[kDAVolumeKind] = kind->kind;
      d[kDAVolumeType] = kind->type;
      d[kDAVolumeMountable] = true;
      d[kDAVolumeNetwork] = false;
      PutText(d, kDAVolumeName, Tag(tags, "LABEL"));
      PutText(d, kDAVolumeUUID, Tag(tags, "UUID"));
    }
  }
  // Outside the volume test, so a mounted device keeps its path even when its file system is not
  // recognised.
  if (mount != mounts.end()) d[kDAVolumePath] = mount->second.mountPoint;
  return appearance;
}

std::optional<UnreadDevice> ReadUnreadDevice(const DescriptionEnvironment& environment, const std::string& name) {
  auto facts = ReadBlockDeviceFacts(environment.sysRoot, name);
  if (!facts || facts->sizeBytes == 0) return std::nullopt;
  UnreadDevice device{*facts, ReadUdevDatabaseTags(environment.udevDataRoot, facts->major, facts->minor)};
  device.needsProbe = !TagsTellContent(device.tags);
  return device;
}

std::optional<DiskAppearance> DescribeBlockDevice(const DescriptionEnvironment& environment, const std::string& name,
                                                  const MountPoints& mounts) {
  auto device = ReadUnreadDevice(environment, name);
  if (!device) return std::nullopt;
  // The probe's tags replace udev's altogether, even when the probe comes back empty. With no
  // prober set, udev's tags are used as they are.
  if (device->needsProbe && environment.prober) device->tags = environment.prober(environment.devRoot + "/" + name);
  return BuildDescription(device->facts, device->tags, mounts);
}

bool ReadTextFile(const std::string& path, std::string& text) {
  std::ifstream in(path);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

MountPoints ReadMountPoints(const DescriptionEnvironment& environment) {
  std::string text;
  if (!ReadTextFile(environment.mountInfoPath, text)) return {};
  return MountPointsByDevice(ParseMountInfo(text));
}

}  // namespace diskarbitration
