// The NTFS scans on the fixture images, reported through a recording delegate.

#include <gtest/gtest.h>

#include "NTFSFixture.h"
#include "RecordingDelegate.h"
#include "ScanNTFS.h"

namespace {

TEST(NTFSDeletedScan, FindsEveryDeletedFileWithItsPath) {
  RecordingDelegate delegate;
  ScanNTFS scanner;
  std::string bsd = ScanFixture("ntfs", scanner, delegate);
  ASSERT_FALSE(bsd.empty());
  ASSERT_FALSE(delegate.failure);
  EXPECT_EQ(delegate.completions, 1);

  int deleted = 0;
  for (const ManifestEntry& entry : ReadManifest("ntfs")) {
    if (entry.state != ManifestState::Deleted || entry.size == 0) continue;
    ++deleted;
    auto [name, folders] = SplitManifestPath(entry.path);
    const NSDeletedFileModel* found = delegate.Find(name, "/mnt/ntfs/" + folders);
    if (!found) {
      // A deleted folder whose record was reused ends the path walk: the path then holds the
      // folders below it.
      for (const auto& f : delegate.files) {
        std::string tail = f.Path.substr(std::min(f.Path.size(), std::string("/mnt/ntfs/").size()));
        if (f.FileName == name && folders.size() >= tail.size() &&
            folders.compare(folders.size() - tail.size(), tail.size(), tail) == 0)
          found = &f;
      }
      // On this image only "/Old Projects" lost its record (to "written-after-delete.txt").
      EXPECT_EQ(entry.path.rfind("/Old Projects/", 0), 0u) << entry.path;
    }
    ASSERT_NE(found, nullptr) << entry.path;
    EXPECT_EQ(found->FileSize, entry.size) << entry.path;
    EXPECT_TRUE(found->DeleteMark) << entry.path;
    EXPECT_GE(found->PerRecoverSuccess, 0);
    EXPECT_LE(found->PerRecoverSuccess, 100);
  }
  EXPECT_GT(deleted, 5);

  // Live files are listed too, not marked deleted; empty files are passed over.
  const NSDeletedFileModel* live = delegate.Find("readme.txt", "/mnt/ntfs/");
  ASSERT_NE(live, nullptr);
  EXPECT_FALSE(live->DeleteMark);
  EXPECT_EQ(live->PerRecoverSuccess, 100);  // resident
  EXPECT_EQ(delegate.Find("empty.txt", "/mnt/ntfs/"), nullptr);
  EXPECT_GE(scanner.IgnoreFileCount, 1u);
  EXPECT_EQ(scanner.FindFileCount, delegate.files.size());

  // Progress counts named records from 16 against the records past the system files.
  ASSERT_FALSE(delegate.progress.empty());
  EXPECT_EQ(delegate.progress.back().total, scanner.FileRecordCount - 16);
}

TEST(NTFSDeletedScan, RecycleBinFilesGetTheirFormerNames) {
  RecordingDelegate delegate;
  ScanNTFS scanner;
  std::string bsd = ScanFixture("ntfs", scanner, delegate);
  ASSERT_FALSE(bsd.empty());
  const NSDeletedFileModel* plan = delegate.Find("plan.docx", "回收站");
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->FileSize, 18000u);
  for (const auto& f : delegate.files) {
    EXPECT_NE(f.FileName.rfind("$I", 0), 0u) << f.FileName;
    EXPECT_NE(f.FileName, "$R4QZ1K7.docx");
  }
  // A second scan with the same scanner reports the recycled file once again, not twice.
  RecordingDelegate again;
  scanner.delegate = &again;
  scanner.scan(bsd, "/mnt/ntfs", "/mnt/ntfs");
  EXPECT_EQ(again.files.size(), delegate.files.size());
}

TEST(NTFSDeletedScan, ScanPathLimitsTheReportToThatFolder) {
  std::string bsd = PrepareNTFSImage("ntfs");
  ASSERT_FALSE(bsd.empty());
  RecordingDelegate delegate;
  ScanNTFS scanner;
  scanner.delegate = &delegate;
  // The scan path must exist on this machine; the root folder is the image's folder.
  std::string root = std::filesystem::path(UnpackFixtureImage("ntfs")).parent_path().string();
  std::filesystem::create_directories(root + "/Docs");
  scanner.scan(bsd, root + "/Docs", root);
  ASSERT_FALSE(delegate.files.empty());
  for (const auto& f : delegate.files) EXPECT_EQ(f.Path.rfind(root + "/Docs\\", 0), 0u) << f.Path;
  EXPECT_NE(delegate.Find("old-budget.xlsx", root + "/Docs\\"), nullptr);
}

TEST(NTFSScan, UnreadableVolumeFails) {
  setenv("MIRENDALE_DEVICE_DIR", "/nonexistent-mirendale", 1);
  RecordingDelegate delegate;
  ScanNTFS scanner;
  scanner.delegate = &delegate;
  scanner.scan("nothing", "/", "/");
  EXPECT_EQ(delegate.failure, "无法访问磁盘");
  scanner.formattedScan("nothing", "/");
  EXPECT_EQ(delegate.completions, 0);
}

TEST(NTFSFormattedScan, FindsFilesOfBeforeTheFormat) {
  RecordingDelegate delegate;
  ScanNTFS scanner;
  std::string bsd = ScanFixture("ntfs-formatted", scanner, delegate);
  ASSERT_FALSE(bsd.empty());
  ASSERT_FALSE(delegate.failure);
  EXPECT_EQ(delegate.completions, 1);
  int expected = 0;
  for (const ManifestEntry& entry : ReadManifest("ntfs-formatted")) {
    if (entry.state != ManifestState::FormattedAway) continue;
    ++expected;
    auto [name, folders] = SplitManifestPath(entry.path);
    // Below the volume's root folder, as in the deleted-file scan.
    const NSDeletedFileModel* found = delegate.Find(name, "/mnt/ntfs/" + folders);
    ASSERT_NE(found, nullptr) << entry.path;
    EXPECT_EQ(found->FileSize, entry.size);
    EXPECT_EQ(found->PerRecoverSuccess, 4294967295);
    EXPECT_EQ(found->WriteTime.size(), 19u);
  }
  EXPECT_EQ(expected, 10);
  // Nothing else: the new volume's own files ($MFT, $MFTMirr, $LogFile in its mirror) are not
  // files of before the format.
  EXPECT_EQ(delegate.files.size(), size_t(expected));
}

// The folders of a path follow the root folder after one "/", whether it was given with one or
// without.
TEST(NTFSScan, RootFolderGivesTheSamePathsWithOrWithoutItsSlash) {
  struct Case {
    const char* image;
    const char* name;
    const char* path;
  };
  for (const Case& c : {Case{"ntfs", "old-budget.xlsx", "/mnt/ntfs/Docs\\"},
                        Case{"ntfs-formatted", "data.bin", "/mnt/ntfs/Projects\\Alpha\\"}}) {
    std::vector<std::vector<std::pair<std::string, std::string>>> reports;
    for (const char* root : {"/mnt/ntfs", "/mnt/ntfs/"}) {
      const std::string bsd = PrepareNTFSImage(c.image);
      ASSERT_FALSE(bsd.empty());
      RecordingDelegate delegate;
      ScanNTFS scanner;
      scanner.delegate = &delegate;
      if (std::string(c.image) == "ntfs-formatted") {
        scanner.formattedScan(bsd, root);
      } else {
        scanner.scan(bsd, root, root);
      }
      EXPECT_NE(delegate.Find(c.name, c.path), nullptr) << c.image << " " << root;
      reports.emplace_back();
      for (const auto& f : delegate.files) reports.back().emplace_back(f.FileName, f.Path);
    }
    EXPECT_FALSE(reports[0].empty());
    EXPECT_EQ(reports[0], reports[1]) << c.image;
  }
}

}  // namespace
