// A deleted folder copied in by mtools: its later clusters lie after the data of the files copied
// before them, so only the orphan listing finds the files whose entries they hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "NSRecoverFileFAT32.h"
#include "RecordingDelegate.h"
#include "ScanFAT32.h"
#include "SyntheticVolume.h"
#include "ToolRunner.h"

namespace {

namespace fs = std::filesystem;

const std::string kRoot = "/V/";
constexpr size_t kFiles = 40;  // with long names, eight or more 512-byte clusters of entries

std::vector<uint8_t> Content(size_t n) {
  std::mt19937 random(static_cast<unsigned>(n + 1));
  std::vector<uint8_t> bytes(300 + n * 37);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

std::string NameOf(size_t n) { return "Report of the year " + std::to_string(1900 + n) + ".dat"; }

TEST(Fat32OrphanClustersTest, FilesInTheLaterClustersOfADeletedFolderAreListedOnceAndRecovered) {
  for (const char* tool : {"mkfs.fat", "mcopy", "mdeltree"}) {
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  SyntheticVolume folder(0);
  const fs::path work = folder.Dir();
  const fs::path source = work / "Yearly reports";
  fs::create_directory(source);
  for (size_t n = 0; n < kFiles; ++n) {
    const std::vector<uint8_t> bytes = Content(n);
    std::ofstream(source / NameOf(n), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  const fs::path image = work / "disk0s1";
  { std::ofstream(image, std::ios::binary); }
  fs::resize_file(image, 40ull << 20);
  ASSERT_TRUE(RunTool("mkfs.fat -F 32 -s 1 -S 512 --invariant '" + image.string() + "'"));
  ASSERT_TRUE(RunTool("mcopy -s -i '" + image.string() + "' '" + source.string() + "' ::/"));
  ASSERT_TRUE(RunTool("mdeltree -i '" + image.string() + "' '::/Yearly reports'"));
  // A free cluster of random bytes far past the copied data (the data area starts within 1 MiB).
  {
    std::mt19937 random(44);
    std::vector<char> noise(512);
    for (char& b : noise) b = char(random());
    std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(std::streamoff(30ull << 20));
    out.write(noise.data(), std::streamsize(noise.size()));
  }

  RecordingDelegate delegate;
  ScanFAT32 scanner;
  scanner.delegate = &delegate;
  scanner.scan("disk0s1", kRoot, kRoot);
  ASSERT_EQ(delegate.completions, 1);
  NSRecoverFileFAT32 writer;
  std::map<std::string, size_t> listed;
  std::map<std::string, size_t> inFolder;
  for (const NSDeletedFileModel& record : delegate.records) {
    ++listed[record.FileName];
    ++inFolder[record.Path];
    EXPECT_TRUE(record.DeleteMark) << record.JsonData();
    size_t n = kFiles;
    for (size_t i = 0; i < kFiles; ++i)
      if (NameOf(i) == record.FileName) n = i;
    ASSERT_LT(n, kFiles) << record.JsonData();
    EXPECT_EQ(writer.GetData(record, "disk0s1", kRoot, 0, 0), Content(n)) << record.FileName;
  }
  for (size_t n = 0; n < kFiles; ++n) EXPECT_EQ(listed[NameOf(n)], 1u) << NameOf(n);
  EXPECT_EQ(inFolder.size(), 2u);
  EXPECT_GT(inFolder["/V/Yearly reports/"], 0u);
  EXPECT_GT(inFolder["/V/LostDir1/"], 0u);
}

}  // namespace
