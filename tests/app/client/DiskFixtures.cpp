/*
 * Builds a disk's appearance in memory from plain values, so no real device is needed.
 */
#include "DiskFixtures.h"

using namespace diskarbitration;

DiskAppearance MakeDisk(const std::string& bsdName, const std::string& kind, const std::string& mediaName,
                        const std::string& volumePath, int64_t size, const std::string& wholeName) {
  DiskAppearance appearance;
  // Without a wholeName the disk is its own whole: "sdb" alone gives "sdb" and true below, "sdb1"
  // with "sdb" gives "sdb" and false.
  appearance.wholeBSDName = wholeName.empty() ? bsdName : wholeName;
  DADescription& d = appearance.description;
  d[kDAMediaBSDName] = bsdName;
  d[kDAMediaSize] = size;
  d[kDAMediaWhole] = wholeName.empty();
  if (!kind.empty()) d[kDAVolumeKind] = kind;
  if (!mediaName.empty()) d[kDAMediaName] = mediaName;
  if (!volumePath.empty()) d[kDAVolumePath] = volumePath;
  return appearance;
}
