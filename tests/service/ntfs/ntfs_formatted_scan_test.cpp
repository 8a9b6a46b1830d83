// The formatted scan on a synthetic volume whose old MFT grew a second extent far behind the
// first: the records of both are found up to the volume's end, with the folder paths their own
// record numbers give, and their files are saved byte for byte; the file system's own files are
// not among them; progress follows the reads, and a file comes as soon as its folders are known.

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

// 32 MiB: the scan reads it in several windows.
constexpr uint64_t kTotalClusters = 8192;
constexpr uint64_t kNewRecords = 32;  // the new MFT; its bitmap lies right behind it
// The old MFT: records 40 to 63 in place, then records from 64 on in a second extent 16 MiB
// further on.
constexpr uint64_t kFirstOld = 40;
constexpr uint64_t kSecondExtentNumber = 64;
constexpr uint64_t kSecondExtentPosition = kSecondExtentNumber + 16384;
// The new volume's $MFTMirr, in the middle of the volume: copies of its records 0 to 3.
constexpr uint64_t kMirrorPosition = 12000;
// The last whole record before the volume's end.
constexpr uint64_t kLastPosition = (kTotalClusters - kMFTCluster) * kCluster / kRecord - 1;

enum : uint64_t {
  kDocs = kFirstOld,
  kDeep = kSecondExtentNumber,
  kLater = kSecondExtentNumber + 1,
  // The old volume's transaction log folders below $Extend (record 11), as Windows makes them.
  kRmMetadata = kFirstOld + 10,
  kTxfLog = kFirstOld + 11,
};

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = uint8_t(seed + i * 13 + (i >> 8));
  return data;
}

class TwoExtentFormattedVolume : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("mirendale-ntfs-formatted-" + std::to_string(::getpid()));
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
    // The file system's own files: the new mirror's copies and the old MFT's log below $Extend.
    image.WriteRecord(kMirrorPosition, file(0x0001, 0, 5, u"$MFT", Pattern(3 * kCluster, 6)));
    image.WriteRecord(kMirrorPosition + 1, file(0x0001, 1, 5, u"$MFTMirr", Pattern(kCluster, 7)));
    image.WriteRecord(kMirrorPosition + 2, file(0x0001, 2, 5, u"$LogFile", Pattern(2 * kCluster, 9)));
    image.WriteRecord(kMirrorPosition + 3, file(0x0001, 3, 5, u"$Volume", {}));
    image.WriteRecord(kRmMetadata, folder(kRmMetadata, 11, u"$RmMetadata"));
    image.WriteRecord(kTxfLog, folder(kTxfLog, kRmMetadata, u"$TxfLog"));
    image.WriteRecord(kTxfLog + 1, file(0x0001, kTxfLog + 1, kTxfLog, u"$TxfLog.blf", Pattern(300, 10)));
    image.Finish();
    ASSERT_TRUE(image.ok());
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  // The formatted scan of the volume; paths start with the volume's root folder, as in every
  // other scan.
  static void FormattedScan(RecordingDelegate& delegate) {
    ScanNTFS scanner;
    scanner.delegate = &delegate;
    scanner.formattedScan("two-extents.img", "OLDDISK/");
  }

  static inline fs::path dir_;
  static inline std::vector<uint8_t> laterData_, deepData_;
};

TEST_F(TwoExtentFormattedVolume, FindsBothExtentsWithTheirPathsAndSavesTheirFiles) {
  RecordingDelegate delegate;
  FormattedScan(delegate);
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

TEST_F(TwoExtentFormattedVolume, ReportsNoFileOfTheFileSystemsOwnFromEitherMFT) {
  RecordingDelegate delegate;
  FormattedScan(delegate);
  EXPECT_EQ(delegate.completions, 1);
  for (const NSDeletedFileModel& file : delegate.files) EXPECT_NE(file.FileName.front(), '$') << file.FileName;
  EXPECT_EQ(delegate.files.size(), 5u);
}

// Keeps how far the progress was when each file came.
class ProgressAtEachFile : public RecordingDelegate {
 public:
  std::vector<double> shareAtFile;  // -1: no progress yet
  void ScanDeleteFileData(const NSDeletedFileModel& record) override {
    RecordingDelegate::ScanDeleteFileData(record);
    shareAtFile.push_back(progress.empty() ? -1 : double(progress.back().done) / double(progress.back().total));
  }
  double ShareAt(const std::string& name) const {
    for (size_t i = 0; i < files.size(); ++i)
      if (files[i].FileName == name) return shareAtFile[i];
    return -2;
  }
};

TEST_F(TwoExtentFormattedVolume, ProgressFollowsTheReadsAndAFileComesOnceItsFoldersAreKnown) {
  ProgressAtEachFile delegate;
  FormattedScan(delegate);
  ASSERT_EQ(delegate.completions, 1);

  // From nothing done to all done, never backwards, a step per window read (32 MiB, 4 MiB each).
  const auto& progress = delegate.progress;
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front().done, 0u);
  EXPECT_GT(progress.front().total, 0u);
  EXPECT_EQ(progress.back().done, progress.back().total);
  EXPECT_GE(progress.size(), 8u);
  for (size_t i = 1; i < progress.size(); ++i) {
    const auto& a = progress[i - 1];
    const auto& b = progress[i];
    EXPECT_LE(static_cast<unsigned __int128>(a.done) * b.total, static_cast<unsigned __int128>(b.done) * a.total)
        << "report " << i;
  }

  // Files whose folders came before them, as the reads pass them.
  EXPECT_GE(delegate.ShareAt("a.txt"), 0);
  EXPECT_LT(delegate.ShareAt("a.txt"), 0.25);
  EXPECT_GT(delegate.ShareAt("c.bin"), 0.25);
  EXPECT_LT(delegate.ShareAt("c.bin"), 0.75);
  // Its folder lies in the second extent, behind it: it comes after the first pass, after the
  // file in the volume's last position.
  EXPECT_EQ(delegate.files.back().FileName, "b.bin");
}

}  // namespace
