// Deleted-file and formatted scans of the committed FAT16, FAT32 and exFAT images,
// checked against their manifests.
#include <gtest/gtest.h>

#include <algorithm>

#include "FixtureVolume.h"
#include "RecordingDelegate.h"
#include "ScanExFAT.h"
#include "ScanFAT16.h"
#include "ScanFAT32.h"

namespace {

const std::string kRoot = "/Volumes/Fixture/";

struct ScanCase {
  std::string image;
  // FAT16 root-region folders carry a doubled "/" after the root.
  std::string folderPrefix;
};

void RunDeletedScan(const std::string& image, const std::string& bsdName, RecordingDelegate& delegate) {
  if (image.rfind("fat16", 0) == 0) {
    ScanFAT16 scanner;
    scanner.delegate = &delegate;
    scanner.scan(bsdName, kRoot, kRoot);
  } else if (image.rfind("fat32", 0) == 0) {
    ScanFAT32 scanner;
    scanner.delegate = &delegate;
    scanner.scan(bsdName, kRoot, kRoot);
  } else {
    ScanExFAT scanner;
    scanner.delegate = &delegate;
    scanner.scan(bsdName, kRoot, kRoot);
  }
}

void RunFormattedScan(const std::string& image, const std::string& bsdName, RecordingDelegate& delegate) {
  if (image.rfind("fat16", 0) == 0) {
    ScanFAT16 scanner;
    scanner.delegate = &delegate;
    scanner.formattedScan(bsdName, kRoot);
  } else if (image.rfind("fat32", 0) == 0) {
    ScanFAT32 scanner;
    scanner.delegate = &delegate;
    scanner.formattedScan(bsdName, kRoot);
  } else {
    ScanExFAT scanner;
    scanner.delegate = &delegate;
    scanner.formattedScan(bsdName, kRoot);
  }
}

class DeletedScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(DeletedScanTest, FindsEveryDeletedFileWithNamePathSizeAndTime) {
  const ScanCase& param = GetParam();
  FixtureVolume volume(param.image);
  ASSERT_TRUE(volume.ok);
  RecordingDelegate delegate;
  RunDeletedScan(param.image, volume.bsdName, delegate);
  EXPECT_TRUE(delegate.failures.empty());
  EXPECT_EQ(delegate.completions, 1);

  const std::vector<ManifestEntry> manifest = ReadManifest(param.image);
  ASSERT_FALSE(manifest.empty());
  for (const ManifestEntry& entry : manifest) {
    if (entry.size == 0) continue;  // empty files are never reported
    std::string folder, name;
    SplitManifestPath(entry.path, folder, name);
    const NSDeletedFileModel* found = delegate.Find(kRoot + param.folderPrefix + folder, name);
    if (entry.state == ManifestState::Live) {
      // The walk lists live files too, not marked deleted (exFAT marks contiguous live files so
      // the writer reads them as one run; those carry no estimate).
      ASSERT_NE(found, nullptr) << entry.path;
      EXPECT_EQ(found->FileSize, entry.size) << entry.path;
      if (found->DeleteMark) {
        EXPECT_EQ(param.image.rfind("exfat", 0), 0u) << entry.path;
        EXPECT_EQ(found->PerRecoverSuccess, -1) << entry.path;
      }
      continue;
    }
    // A deleted entry whose slots a later file took is gone (its data is overwritten too).
    if (found == nullptr && !entry.intact) continue;
    ASSERT_NE(found, nullptr) << entry.path;
    EXPECT_TRUE(found->DeleteMark) << entry.path;
    EXPECT_EQ(found->FileSize, entry.size) << entry.path;
    // FAT keeps minutes; the records print the seconds as 0.
    EXPECT_EQ(found->WriteTime, entry.mtime.substr(0, 16) + ":00") << entry.path;
    // exFAT makes no estimate (-1) for files stored without a FAT chain; FAT always makes one.
    if (entry.intact && !entry.fragmented) {
      const bool noEstimate = param.image.rfind("exfat", 0) == 0 && found->PerRecoverSuccess == -1;
      EXPECT_TRUE(noEstimate || found->PerRecoverSuccess > 0) << entry.path << " " << found->PerRecoverSuccess;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Images, DeletedScanTest,
                         // The deep images: one chain of 300 nested folders.
                         ::testing::Values(ScanCase{"fat16", "/"}, ScanCase{"fat32", ""}, ScanCase{"exfat", ""},
                                           ScanCase{"fat16-deep", "/"}, ScanCase{"fat32-deep", ""},
                                           ScanCase{"exfat-deep", ""}),
                         [](const auto& info) {
                           std::string n = info.param.image;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

class FormattedScanTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FormattedScanTest, FindsTheFilesOfBeforeTheFormat) {
  const std::string image = GetParam();
  FixtureVolume volume(image);
  ASSERT_TRUE(volume.ok);
  RecordingDelegate delegate;
  RunFormattedScan(image, volume.bsdName, delegate);
  EXPECT_TRUE(delegate.failures.empty());
  EXPECT_EQ(delegate.completions, 1);
  const std::vector<ManifestEntry> manifest = ReadManifest(image);
  ASSERT_FALSE(manifest.empty());
  for (const ManifestEntry& entry : manifest) {
    std::string folder, name;
    SplitManifestPath(entry.path, folder, name);
    // The new file system's empty root directory took the old root's place.
    if (folder.empty()) continue;
    const auto match = std::find_if(delegate.records.begin(), delegate.records.end(), [&](const NSDeletedFileModel& r) {
      return RecordingDelegate::NameMatches(r.FileName, name, r.DeleteMark) && r.FileSize == entry.size;
    });
    ASSERT_NE(match, delegate.records.end()) << entry.path;
    EXPECT_EQ(match->WriteTime, entry.mtime.substr(0, 16) + ":00") << entry.path;
  }
}

INSTANTIATE_TEST_SUITE_P(Images, FormattedScanTest,
                         ::testing::Values("fat16-formatted", "fat32-formatted", "exfat-formatted"),
                         [](const auto& info) {
                           std::string n = info.param;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

TEST(ScanFailureTest, AVolumeOfAnotherKindGivesOneFailureAndNoCompletion) {
  FixtureVolume volume("exfat");
  ASSERT_TRUE(volume.ok);
  RecordingDelegate delegate;
  ScanFAT32 scanner;
  scanner.delegate = &delegate;
  scanner.scan(volume.bsdName, kRoot, kRoot);
  ASSERT_EQ(delegate.failures.size(), 1u);
  EXPECT_EQ(delegate.failures[0], "无法访问磁盘");
  EXPECT_EQ(delegate.completions, 0);
}

}  // namespace
