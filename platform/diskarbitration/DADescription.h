/*
 * Defines a disk description as a sorted map from key names to values of three types, with the key
 * constants and two typed readers. A writer picks the type by what it stores, and a reader must
 * ask for that type, as DAText gives nothing for a number or flag. An absent key is how an unknown
 * value is told.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace diskarbitration {

// One value of a disk description: a text, an integer or a flag.
using DAValue = std::variant<std::string, int64_t, bool>;

// A disk description keyed by the DiskArbitration key names.
using DADescription = std::map<std::string, DAValue>;

inline constexpr const char* kDAAppearanceTime = "DAAppearanceTime";
inline constexpr const char* kDABusName = "DABusName";
inline constexpr const char* kDABusPath = "DABusPath";
// BuildDescription sets this true for a device that is neither removable nor on USB.
inline constexpr const char* kDADeviceInternal = "DADeviceInternal";
inline constexpr const char* kDADeviceModel = "DADeviceModel";
inline constexpr const char* kDADevicePath = "DADevicePath";
inline constexpr const char* kDADeviceProtocol = "DADeviceProtocol";
inline constexpr const char* kDADeviceRevision = "DADeviceRevision";
inline constexpr const char* kDADeviceUnit = "DADeviceUnit";
inline constexpr const char* kDADeviceVendor = "DADeviceVendor";
inline constexpr const char* kDAMediaBSDMajor = "DAMediaBSDMajor";
inline constexpr const char* kDAMediaBSDMinor = "DAMediaBSDMinor";
inline constexpr const char* kDAMediaBSDName = "DAMediaBSDName";
inline constexpr const char* kDAMediaBSDUnit = "DAMediaBSDUnit";
inline constexpr const char* kDAMediaBlockSize = "DAMediaBlockSize";
// For a partition its type, for a whole disk its partition scheme.
inline constexpr const char* kDAMediaContent = "DAMediaContent";
inline constexpr const char* kDAMediaEjectable = "DAMediaEjectable";
inline constexpr const char* kDAMediaEncrypted = "DAMediaEncrypted";
inline constexpr const char* kDAMediaEncryptionDetail = "DAMediaEncryptionDetail";
inline constexpr const char* kDAMediaKind = "DAMediaKind";
// True for a partition, and for a whole disk without partitions.
inline constexpr const char* kDAMediaLeaf = "DAMediaLeaf";
inline constexpr const char* kDAMediaName = "DAMediaName";
inline constexpr const char* kDAMediaPath = "DAMediaPath";
inline constexpr const char* kDAMediaRemovable = "DAMediaRemovable";
inline constexpr const char* kDAMediaSize = "DAMediaSize";
// Identifies the partition entry, whereas kDAVolumeUUID identifies the file system inside it.
inline constexpr const char* kDAMediaUUID = "DAMediaUUID";
inline constexpr const char* kDAMediaWhole = "DAMediaWhole";
inline constexpr const char* kDAMediaWritable = "DAMediaWritable";
inline constexpr const char* kDAVolumeKind = "DAVolumeKind";
inline constexpr const char* kDAVolumeMountable = "DAVolumeMountable";
inline constexpr const char* kDAVolumeName = "DAVolumeName";
inline constexpr const char* kDAVolumeNetwork = "DAVolumeNetwork";
// Present only while the device is mounted, and possible without the other volume keys.
inline constexpr const char* kDAVolumePath = "DAVolumePath";
inline constexpr const char* kDAVolumeType = "DAVolumeType";
inline constexpr const char* kDAVolumeUUID = "DAVolumeUUID";

// The text under a key, or nothing when the key is missing or holds no text.
std::optional<std::string> DAText(const DADescription& description, const std::string& key);

// The integer under a key (a flag reads as 0 or 1), or nothing.
std::optional<int64_t> DANumber(const DADescription& description, const std::string& key);

}  // namespace diskarbitration
