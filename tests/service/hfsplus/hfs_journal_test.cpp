// The HFS+ journal scanner on a small volume built here from the on-disk layout: a catalog,
// a journal with one live transaction and an older block list in its expired part.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "HfsVolumeImage.h"
#include "NSScanDelegate.h"
#include "ScanHFS.h"
#include "ScanProbeRun.h"

namespace {

using namespace hfs_image;

// Scan returns this delegate by value, so the records are kept as copies and outlive the scanner.
class Delegate : public NSScanDelegate {
 public:
  void ScanDeleteFileData(const NSDeletedFileModel& record) override { records.push_back(record); }
  void ScanDeepFileData(NSDeepScanFileModel) override {}
  void ScanProgress(uint64_t point, uint64_t, const std::optional<std::string>&) override { last = point; }
  void ScanComplete() override { ++completed; }
  void ScanFailure(const std::optional<std::string>& failure) override { failures.push_back(failure); }
  std::vector<NSDeletedFileModel> records;
  uint64_t last = 0;
  int completed = 0;
  // Kept as optionals, so a failure without text stays distinct from one with an empty text.
  std::vector<std::optional<std::string>> failures;
};

class HfsJournal : public testing::Test {
 protected:
  // Writes the bytes to a scratch file and scans it by its bare name, which the environment
  // variable lets the scanner resolve. The stream is a temporary: it is flushed and closed at the
  // end of its statement, before the scan opens the file.
  Delegate Scan(const std::vector<uint8_t>& bytes) {
    std::ofstream(scratch_ / "hfs.img", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    setenv("MIRENDALE_DEVICE_DIR", scratch_.path().c_str(), 1);
    ScanHFS scanner;
    Delegate delegate;
    scanner.delegate = &delegate;
    scanner.scan("hfs.img", "", "");
    // The variable belongs to the whole process, so it is cleared before the next test.
    unsetenv("MIRENDALE_DEVICE_DIR");
    return delegate;
  }
  ScratchFolder scratch_;
};

TEST_F(HfsJournal, FindsFilesOfLiveAndExpiredTransactionsOnce) {
  const Delegate found = Scan(Volume().bytes);
  // The live transaction's file comes first, then the one found only in the expired part.
  ASSERT_EQ(found.records.size(), 2u);
  EXPECT_EQ(found.records[0].FileName, "a.txt");
  EXPECT_EQ(found.records[0].Path, "/Docs");
  EXPECT_EQ(found.records[0].FileSize, 100u);
  EXPECT_EQ(found.records[0].FileRecord, 20u);
  EXPECT_EQ(found.records[0].WriteTime, "2001-01-01 04:30");
  EXPECT_EQ(found.records[1].FileName, "old.jpg");
  EXPECT_EQ(found.records[1].Path, "/");
  EXPECT_EQ(found.completed, 1);
  EXPECT_TRUE(found.failures.empty());
  EXPECT_EQ(found.last, 100u);
}

TEST_F(HfsJournal, DamagedOrMissingJournalsGiveNoRecords) {
  const struct {
    const char* what;
    std::function<void(Volume&)> damage;
  } cases[] = {
      {"not journaled", [](Volume& v) { v.bytes[1024 + 6] = 0; }},
      {"journal header checksum", [](Volume& v) { v.bytes[kJournalAt + 0x24] ^= 1; }},
      {"journal larger than the device", [](Volume& v) { PutBe(v.bytes, kBlock + 0x2C, 1ull << 40, 8); }},
      {"journal in another volume", [](Volume& v) { PutBe(v.bytes, kBlock, 2, 4); }},
      {"no volume signature", [](Volume& v) { v.bytes[1024] = 0; }},
  };
  // Each case starts from a fresh volume, so just one thing is wrong at a time. The scan must
  // still complete exactly once, only without records.
  for (const auto& c : cases) {
    Volume volume;
    c.damage(volume);
    const Delegate found = Scan(volume.bytes);
    EXPECT_TRUE(found.records.empty()) << c.what;
    EXPECT_EQ(found.completed, 1) << c.what;
  }
}

TEST_F(HfsJournal, ABadBlockListStopsTheLivePassButNotTheExpiredOne) {
  Volume volume;
  // XOR with 0xFF changes the byte whatever its value, so the stored checksum can no longer match.
  volume.bytes[kJournalAt + volume.liveAt + 8] ^= 0xFF;  // live list checksum
  const Delegate found = Scan(volume.bytes);
  // The abort gives no failure text at all, not an empty one.
  EXPECT_EQ(found.failures, std::vector<std::optional<std::string>>{std::nullopt});
  // Both files are still found, but in the reverse order of the intact volume, where a.txt came
  // first.
  ASSERT_EQ(found.records.size(), 2u);
  EXPECT_EQ(found.records[0].FileName, "old.jpg");
  EXPECT_EQ(found.records[1].FileName, "a.txt");
}

TEST_F(HfsJournal, FolderLoopsEndThePathWalk) {
  Volume volume;
  // Docs names itself as its parent.
  const std::vector<uint8_t> root = Node(0xFF, {FolderThread(kFolderDocs, kFolderDocs, u"Docs")});
  // Replaces the start of the block after the catalog's first one, so Docs no longer leads up to
  // the root.
  std::copy(root.begin(), root.end(), volume.bytes.begin() + (kCatalogStart + 1) * kBlock);
  const Delegate found = Scan(volume.bytes);
  ASSERT_EQ(found.records.size(), 2u);
  // The looping folder appears once in the path, not repeatedly.
  EXPECT_EQ(found.records[0].Path, "/Docs");
}

TEST(HfsNames, SystemFilesAndTimes) {
  EXPECT_TRUE(CHFSPlusVolume::IsSystemFolderFile(U"/.fseventsd", U"x"));
  EXPECT_TRUE(CHFSPlusVolume::IsSystemFolderFile(U"/a", U".DS_Store"));
  // The folder counts as a system folder at the root, not below another folder.
  EXPECT_FALSE(CHFSPlusVolume::IsSystemFolderFile(U"/a/.fseventsd", U"x"));
  EXPECT_EQ(CHFSPlusVolume::GetTimeFormat(kCreated), U"2001-01-01 04:30");
  // HFS+ counts seconds from midnight on 1904-01-01 in UTC, so zero shows that the text is eight
  // hours ahead of UTC.
  EXPECT_EQ(CHFSPlusVolume::GetTimeFormat(0), U"1904-01-01 08:00");
}

}  // namespace
