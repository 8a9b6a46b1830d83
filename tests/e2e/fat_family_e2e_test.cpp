// FAT16, FAT32 and exFAT through the real service, started on demand by scanprobe: the deleted
// and formatted scans find the manifest's files, and their saves give back the same bytes.
#include <gtest/gtest.h>

#include <algorithm>

#include "FixtureVolumeProbe.h"

namespace {

const std::string kRoot = "/Volumes/Fixture/";

struct VolumeCase {
  std::string image;  // its formatted twin is "<image>-formatted"
  std::string kind;
  std::string type;
  // FAT16 root-region folders carry a doubled "/" after the root.
  std::string folderPrefix;
};

const VolumeCase kVolumes[] = {
    {"fat16", "msdos", "MS-DOS (FAT16)", "/"},
    {"fat32", "msdos", "MS-DOS (FAT32)", ""},
    {"exfat", "exfat", "ExFAT", ""},
};

class FatFamily : public testing::TestWithParam<VolumeCase>, protected ScannedVolume {
 protected:
  void Scan(const std::string& image, const std::string& command) {
    image_ = image;
    ScannedVolume::Scan(image, command);
  }

  VolumeArguments Volume() const override { return {kRoot, GetParam().kind, GetParam().type}; }

  // The record of a manifest file in its folder; FAT short names come back upper-cased, with "_"
  // for the first character once deleted.
  const NSDeletedFileModel* FindInFolder(const std::string& manifestPath) const {
    std::string folders, name;
    SplitManifestPath(manifestPath, '/', folders, name);
    const std::string path = kRoot + GetParam().folderPrefix + folders;
    for (const NSDeletedFileModel& r : records_)
      if (r.Path == path && ReportedNameMatches(r.FileName, name, r.DeleteMark)) return &r;
    return nullptr;
  }

  std::string image_;
};

using DeletedScan = FatFamily;

TEST_P(DeletedScan, FindsEveryDeletedFileWithNamePathAndSize) {
  Scan(GetParam().image, "deleted");
  const std::vector<ManifestEntry> manifest = ReadManifest(image_);
  ASSERT_FALSE(manifest.empty());
  int found = 0;
  for (const ManifestEntry& entry : manifest) {
    if (entry.state != ManifestState::Deleted || entry.size == 0) continue;  // empty files are never listed
    const NSDeletedFileModel* record = FindInFolder(entry.path);
    // A deleted entry whose slots a later file took is gone, and so are its bytes.
    if (record == nullptr && !entry.intact) continue;
    ASSERT_NE(record, nullptr) << entry.path;
    EXPECT_TRUE(record->DeleteMark) << entry.path;
    EXPECT_EQ(record->FileSize, entry.size) << entry.path;
    ++found;
  }
  EXPECT_GE(found, 8);

  // Whatever is marked deleted stands for a deleted file of the manifest (exFAT also marks
  // contiguous live files, without an estimate, so the writer reads them as one run).
  for (const NSDeletedFileModel& record : records_) {
    if (!record.DeleteMark || record.PerRecoverSuccess == -1) continue;
    const bool known = std::any_of(manifest.begin(), manifest.end(), [&](const ManifestEntry& entry) {
      const std::string name = entry.path.substr(entry.path.rfind('/') + 1);
      return entry.state == ManifestState::Deleted && entry.size == record.FileSize &&
             ReportedNameMatches(record.FileName, name, true);
    });
    EXPECT_TRUE(known) << record.JsonData();
  }
}

TEST_P(DeletedScan, SavesEveryIntactUnfragmentedDeletedFileByteForByte) {
  Scan(GetParam().image, "deleted");
  // A deleted FAT-family file has lost its cluster chain: only a contiguous one comes back whole.
  for (const ManifestEntry& entry : ReadManifest(image_)) {
    if (entry.state != ManifestState::Deleted || !entry.intact || entry.fragmented || entry.size == 0) continue;
    const NSDeletedFileModel* record = FindInFolder(entry.path);
    ASSERT_NE(record, nullptr) << entry.path;
    ExpectSaved(*record, entry, kDeletedScanMode);
  }
  EXPECT_GE(saves_, 8);
}

using FormattedScan = FatFamily;

TEST_P(FormattedScan, FindsTheFilesOfBeforeTheFormatAndSavesThemByteForByte) {
  Scan(GetParam().image + "-formatted", "formatted");
  int found = 0;
  for (const ManifestEntry& entry : ReadManifest(image_)) {
    std::string folders, name;
    SplitManifestPath(entry.path, '/', folders, name);
    // The new file system's empty root directory took the old root's place.
    if (folders.empty()) continue;
    const auto record = std::find_if(records_.begin(), records_.end(), [&](const NSDeletedFileModel& r) {
      return ReportedNameMatches(r.FileName, name, r.DeleteMark) && r.FileSize == entry.size;
    });
    ASSERT_NE(record, records_.end()) << entry.path;
    // FAT keeps minutes; the records print the seconds as 0.
    EXPECT_EQ(record->WriteTime, entry.mtime.substr(0, 16) + ":00") << entry.path;
    ++found;
    if (entry.intact) ExpectSaved(*record, entry, kFormattedScanMode);
  }
  EXPECT_GE(found, 5);
}

// Volumes of one chain of 300 nested folders: a file 200 folders down, and at the bottom a live
// file and a deleted one.
const VolumeCase kDeepVolumes[] = {
    {"fat16-deep", "msdos", "MS-DOS (FAT16)", "/"},
    {"fat32-deep", "msdos", "MS-DOS (FAT32)", ""},
    {"exfat-deep", "exfat", "ExFAT", ""},
};

using DeepScan = FatFamily;

TEST_P(DeepScan, ListsEveryFileAtItsPathAndSavesTheDeletedOne) {
  Scan(GetParam().image, "deleted");
  const std::vector<ManifestEntry> manifest = ReadManifest(image_);
  ASSERT_FALSE(manifest.empty());
  for (const ManifestEntry& entry : manifest) {
    const NSDeletedFileModel* record = FindInFolder(entry.path);
    ASSERT_NE(record, nullptr) << entry.path;
    EXPECT_EQ(record->FileSize, entry.size) << entry.path;
    if (entry.state != ManifestState::Deleted) continue;
    EXPECT_TRUE(record->DeleteMark) << entry.path;
    ExpectSaved(*record, entry, kDeletedScanMode);
  }
  EXPECT_EQ(saves_, 1);
}

std::string CaseName(const testing::TestParamInfo<VolumeCase>& info) {
  std::string name = info.param.image;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Images, DeletedScan, testing::ValuesIn(kVolumes), CaseName);
INSTANTIATE_TEST_SUITE_P(Images, FormattedScan, testing::ValuesIn(kVolumes), CaseName);
INSTANTIATE_TEST_SUITE_P(Images, DeepScan, testing::ValuesIn(kDeepVolumes), CaseName);

}  // namespace
