// The formatted scan on a synthetic volume whose old MFT grew a second extent far behind the
// first: the records of both are found up to the volume's end, with the folder paths their own
// record numbers give, and their files are saved byte for byte.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "NSDeletedFileModel.h"
#include "NSRecoverFileNTFS.h"
#include "NTFSImageBuilder.h"
#include "RecordingDelegate.h"
#include "ScanNTFS.h"

using namespace ntfstest;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kTotalClusters = 1024;
constexpr uint64_t kNewRecords = 32;  // the new MFT; its bitmap lies right behind it
// The old MFT: records 40 to 63 in place, then records from 64 on in a second extent more than
// a thousand records further on.
constexpr uint64_t kFirstOld = 40;
constexpr uint64_t kSecondExtentNumber = 64;
constexpr uint64_t kSecondExtentPosition = kSecondExtentNumber + 2048;
// The last whole record before the volume's end.
constexpr uint64_t kLastPosition = (kTotalClusters - kMFTCluster) * kCluster / kRecord - 1;

enum : uint64_t {
  kDocs = kFirstOld,
  kDeep = kSecondExtentNumber,
  kLater = kSecondExtentNumber + 1,
};

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = uint8_t(seed + i * 13 + (i >> 8));
  return data;
}

class TwoExtentFormattedVolume : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("ntfs-formatted-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    setenv("MIRENDALE_DEVICE_DIR", dir_.c_str(), 1);
    NTFSImageBuilder image((dir_ / "two-extents.img").string(), kTotalClusters, kNewRecords);
    // The old MFT's clusters stay out of the new volume's data.
    const uint64_t oldEnd = kMFTCluster + (kSecondExtentPosition + 32) * kRecord / kCluster;
    image.Allocate(oldEnd - image.FirstDataCluster(), false);
    const uint64_t t = NtTime(1600000000);
    auto folder = [&](uint64_t number, uint64_t parent, const std::u16string& name) {
      return MFTRecordBuilder(0x0003).Number(uint32_t(number)).StdInfo(t).FileName(parent, name, 1, 0x10000000).Build();
    };
    auto file = [&](uint16_t flags, uint64_t number, uint64_t parent, const std::u16string& name,
                    const std::vector<uint8_t>& data) {
      MFTRecordBuilder b(flags);
      b.Number(uint32_t(number)).StdInfo(t).FileName(parent, name);
      if (data.size() < 400) return b.ResidentData(data).Build();
      const uint64_t clusters = (data.size() + kCluster - 1) / kCluster;
      const uint64_t first = image.Allocate(clusters, false);
      image.WriteAt(first * kCluster, data);
      return b.NonResidentData({{int64_t(first), clusters}}, data.size()).Build();
    };
    laterData_ = Pattern(2 * kCluster - 7, 3);
    deepData_ = Pattern(3 * kCluster - 100, 8);
    // First extent, each record where its number says.
    image.WriteRecord(kDocs, folder(kDocs, 5, u"Docs"));
    image.WriteRecord(kDocs + 1, file(0x0001, kDocs + 1, kDocs, u"a.txt", Pattern(100, 1)));
    // Its folder comes only in the second extent.
    image.WriteRecord(kDocs + 2, file(0x0001, kDocs + 2, kLater, u"b.bin", laterData_));
    image.WriteRecord(kDocs + 3, file(0x0000, kDocs + 3, kDocs, u"gone.txt", Pattern(50, 2)));
    // Second extent: numbers from 64 on, far from the positions they name.
    auto second = [&](uint64_t number, const std::vector<uint8_t>& record) {
      image.WriteRecord(kSecondExtentPosition + number - kSecondExtentNumber, record);
    };
    second(kDeep, folder(kDeep, kDocs, u"Deep"));
    second(kLater, folder(kLater, 5, u"Later"));
    second(kLater + 1, file(0x0001, kLater + 1, kDeep, u"c.bin", deepData_));
    second(kLater + 2, file(0x0001, kLater + 2, 5, u"d.txt", Pattern(30, 4)));
    image.WriteRecord(kLastPosition, file(0x0001, kLater + 3, 5, u"last.txt", Pattern(20, 5)));
    image.Finish();
    ASSERT_TRUE(image.ok());
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  static inline fs::path dir_;
  static inline std::vector<uint8_t> laterData_, deepData_;
};

TEST_F(TwoExtentFormattedVolume, FindsBothExtentsWithTheirPathsAndSavesTheirFiles) {
  RecordingDelegate delegate;
  ScanNTFS scanner;
  scanner.delegate = &delegate;
  // Paths start with the volume's root folder, as in every other scan.
  scanner.formattedScan("two-extents.img", "OLDDISK/");
  EXPECT_EQ(delegate.completions, 1);
  EXPECT_FALSE(delegate.failure);

  struct Expected {
    const char* name;
    const char* path;
    uint64_t position;
    const std::vector<uint8_t>* data;  // checked byte for byte when given
  };
  const Expected expected[] = {
      {"a.txt", "OLDDISK/Docs\\", kDocs + 1, nullptr},
      {"b.bin", "OLDDISK/Later\\", kDocs + 2, &laterData_},
      {"c.bin", "OLDDISK/Docs\\Deep\\", kSecondExtentPosition + 2, &deepData_},
      {"d.txt", "OLDDISK/", kSecondExtentPosition + 3, nullptr},
      {"last.txt", "OLDDISK/", kLastPosition, nullptr},
  };
  EXPECT_EQ(delegate.files.size(), std::size(expected));
  for (const Expected& e : expected) {
    const NSDeletedFileModel* found = delegate.Find(e.name, e.path);
    ASSERT_NE(found, nullptr) << e.name;
    EXPECT_EQ(found->FileRecord, e.position) << e.name;
    if (!e.data) continue;
    EXPECT_EQ(found->FileSize, e.data->size()) << e.name;
    const fs::path target = dir_ / e.name;
    std::optional<std::string> failure = "not called";
    NSRecoverFileNTFS().RecvoeryFile(*found, "two-extents.img", "/", 2, target.string(), nullptr,
                                     [&](const std::optional<std::string>& f) { failure = f; });
    EXPECT_EQ(failure, std::nullopt) << e.name;
    std::ifstream saved(target, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(saved), {}), *e.data) << e.name;
  }
}

}  // namespace
