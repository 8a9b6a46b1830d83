// NTFS through the real service, started on demand by scanprobe: the deleted scan finds every
// deleted file with its path (recycled files under their former names), the formatted scan the
// files of before the format, and their saves give back the same bytes, data runs followed.
#include <gtest/gtest.h>

#include <algorithm>

#include "FixtureVolumeProbe.h"

namespace {

// Given without its trailing "/", as a caller may: paths still have one after it.
const std::string kRoot = "/mnt/ntfs";

class NTFSVolume : public testing::Test, protected ScannedVolume {
 protected:
  VolumeArguments Volume() const override { return {kRoot, "ntfs", "NTFS"}; }

  const NSDeletedFileModel* Find(const std::string& name, const std::string& path) const {
    for (const NSDeletedFileModel& r : records_)
      if (r.FileName == name && r.Path == path) return &r;
    return nullptr;
  }
};

TEST_F(NTFSVolume, DeletedScanFindsEveryDeletedFileWithItsPathAndSavesItByteForByte) {
  Scan("ntfs", "deleted");
  int deleted = 0;
  for (const ManifestEntry& entry : ReadManifest("ntfs")) {
    if (entry.state != ManifestState::Deleted || entry.size == 0) continue;
    std::string folders, name;
    SplitManifestPath(entry.path, '\\', folders, name);
    const NSDeletedFileModel* record = Find(name, kRoot + "/" + folders);
    if (record == nullptr) {
      // "/Old Projects" lost its record to a later file: the path walk ends there, and the path
      // holds the folders below it.
      EXPECT_EQ(entry.path.rfind("/Old Projects/", 0), 0u) << entry.path;
      const std::string below = folders.substr(std::string("Old Projects\\").size());
      record = Find(name, kRoot + "/" + below);
    }
    ASSERT_NE(record, nullptr) << entry.path;
    EXPECT_TRUE(record->DeleteMark) << entry.path;
    EXPECT_EQ(record->FileSize, entry.size) << entry.path;
    ++deleted;
    // Every deleted file of this image is intact, the fragmented one included.
    ASSERT_TRUE(entry.intact) << entry.path;
    ExpectSaved(*record, entry, kDeletedScanMode);
  }
  EXPECT_GE(deleted, 9);
}

TEST_F(NTFSVolume, RecycledFileIsListedUnderItsFormerNameAndSavedByteForByte) {
  Scan("ntfs", "deleted");
  const NSDeletedFileModel* plan = Find("plan.docx", "回收站");
  ASSERT_NE(plan, nullptr);
  for (const NSDeletedFileModel& r : records_) {
    EXPECT_NE(r.FileName.rfind("$I", 0), 0u) << r.FileName;
    EXPECT_NE(r.FileName.rfind("$R", 0), 0u) << r.FileName;
  }
  const std::vector<ManifestEntry> manifest = ReadManifest("ntfs");
  const auto recycled = std::find_if(manifest.begin(), manifest.end(), [](const ManifestEntry& entry) {
    return entry.originalPath == "C:\\Users\\me\\Documents\\plan.docx";
  });
  ASSERT_NE(recycled, manifest.end());
  EXPECT_EQ(plan->FileSize, recycled->size);
  ExpectSaved(*plan, *recycled, kDeletedScanMode);
}

TEST_F(NTFSVolume, FormattedScanFindsTheFilesOfBeforeTheFormatAndSavesThemByteForByte) {
  Scan("ntfs-formatted", "formatted");
  int found = 0;
  for (const ManifestEntry& entry : ReadManifest("ntfs-formatted")) {
    if (entry.state != ManifestState::FormattedAway) continue;
    std::string folders, name;
    SplitManifestPath(entry.path, '\\', folders, name);
    // Paths start with the volume's root folder, as in the deleted-file scan.
    const NSDeletedFileModel* record = Find(name, kRoot + "/" + folders);
    ASSERT_NE(record, nullptr) << entry.path;
    EXPECT_EQ(record->FileSize, entry.size) << entry.path;
    ++found;
    if (entry.intact) ExpectSaved(*record, entry, kFormattedScanMode);
  }
  EXPECT_EQ(found, 10);
}

}  // namespace
