// The NTFS writer on the fixture images: every intact file comes back byte for byte.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "NSFileRecovery.h"
#include "RecoveryFailure.h"
#include "NSRecoverFileNTFS.h"
#include "NTFSFixture.h"
#include "RecordingDelegate.h"
#include "ScanNTFS.h"

namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty vector, the same as an empty file, so callers compare
// sizes, hashes or contents that are not empty.
std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An empty failure means success only when ends is 1, since it is also the starting value.
struct Outcome {
  std::optional<std::string> failure;
  int ends = 0;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
};

// The callbacks write to a local by reference, so this relies on RecvoeryFile making its calls
// before it returns.
Outcome Recover(const NSDeletedFileModel& model, const std::string& bsd, const fs::path& target) {
  Outcome outcome;
  NSRecoverFileNTFS().RecvoeryFile(
      model, bsd, "/mnt/ntfs", 1, target.string(),
      [&](uint64_t total, uint64_t done) { outcome.progress.emplace_back(total, done); },
      [&](const std::optional<std::string>& failure) {
        outcome.failure = failure;
        ++outcome.ends;
      });
  return outcome;
}

// The parameter pairs an image with the manifest state to look for. The TEST_F tests below share
// only the target directory: they run without a parameter and must not call GetParam.
class NTFSRecovery : public ::testing::TestWithParam<std::pair<const char*, ManifestState>> {
 protected:
  void SetUp() override {
    target_ = fs::temp_directory_path() / ("mirendale-ntfs-recover-" + std::to_string(::getpid()));
    fs::create_directories(target_);
  }
  void TearDown() override { fs::remove_all(target_); }
  fs::path target_;
};

TEST_P(NTFSRecovery, EveryIntactFileComesBackByteForByte) {
  auto [image, state] = GetParam();
  RecordingDelegate delegate;
  ScanNTFS scanner;
  std::string bsd = ScanFixture(image, scanner, delegate);
  ASSERT_FALSE(bsd.empty());

  int recovered = 0;
  for (const ManifestEntry& entry : ReadManifest(image)) {
    // Only non-empty files that the manifest calls intact have contents that can be held against a
    // hash.
    if (entry.state != state || !entry.intact || entry.size == 0) continue;
    auto [name, folders] = SplitManifestPath(entry.path);
    // Matched by name and size: a reused folder record can shorten a deleted file's path.
    const NSDeletedFileModel* model = nullptr;
    for (const auto& f : delegate.files)
      if (f.FileName == name && f.FileSize == entry.size) model = &f;
    ASSERT_NE(model, nullptr) << entry.path;
    // Targets are numbered, not named after the file. Two files of the same name in different
    // folders would otherwise collide, and the writer refuses a target that exists.
    fs::path out = target_ / std::to_string(recovered++);
    Outcome outcome = Recover(*model, bsd, out);
    EXPECT_EQ(outcome.ends, 1);
    // The message is evaluated only when the check fails, which is exactly when failure holds a
    // value to dereference.
    EXPECT_FALSE(outcome.failure) << entry.path << ": " << *outcome.failure;
    EXPECT_EQ(Sha256Hex(ReadFile(out)), entry.sha256) << entry.path;
    ASSERT_FALSE(outcome.progress.empty());
    // The last report must have done equal to total, and total must be the real file size, not a
    // size rounded up to clusters.
    EXPECT_EQ(outcome.progress.back(), std::make_pair(entry.size, entry.size));

    // The in-memory read has to give the same bytes as the saved file.
    auto memory = NSRecoverFileNTFS().GetData(*model, bsd, "/mnt/ntfs", 0);
    ASSERT_TRUE(memory) << entry.path;
    EXPECT_EQ(Sha256Hex(*memory), entry.sha256);
  }
  // Without this, a manifest with no matching entries would pass, as the loop would check nothing.
  EXPECT_GT(recovered, 5);
}

INSTANTIATE_TEST_SUITE_P(Images, NTFSRecovery,
                         ::testing::Values(std::make_pair("ntfs", ManifestState::Deleted),
                                           std::make_pair("ntfs-formatted", ManifestState::FormattedAway)),
                         [](const auto& info) { return std::string(info.index == 0 ? "Deleted" : "Formatted"); });

// The checks build on each other: the file saved first as "big" is the reference for the
// dispatched copy further down.
TEST_F(NTFSRecovery, WritesInChunksAndNeverOverwrites) {
  RecordingDelegate delegate;
  ScanNTFS scanner;
  std::string bsd = ScanFixture("ntfs", scanner, delegate);
  ASSERT_FALSE(bsd.empty());
  const NSDeletedFileModel* big = delegate.Find("Annual Archive Log.log", "/mnt/ntfs/Docs\\2024\\");
  ASSERT_NE(big, nullptr);

  Outcome outcome = Recover(*big, bsd, target_ / "big");
  ASSERT_FALSE(outcome.failure);
  std::vector<std::pair<uint64_t, uint64_t>> expected;
  // A 307200-byte file in 65536-byte chunks gives reports at 65536, 131072, 196608 and 262144. The
  // last chunk has only 45056 bytes, so the final report is added separately.
  for (uint64_t done = 65536; done < 307200; done += 65536) expected.emplace_back(307200, done);
  expected.emplace_back(307200, 307200);
  EXPECT_EQ(outcome.progress, expected);

  // An existing target is left alone, told as a file of that name that appeared.
  std::ofstream(target_ / "taken") << "keep";
  outcome = Recover(*big, bsd, target_ / "taken");
  EXPECT_EQ(outcome.failure, kRecoveryNameTaken);
  // Four bytes is the length of "keep": the old contents were neither truncated nor replaced.
  EXPECT_EQ(ReadFile(target_ / "taken").size(), 4u);

  // A symbolic link is never followed.
  fs::create_symlink(target_ / "elsewhere", target_ / "link");
  // The link points to a name that doesn't exist, so a writer that followed it would create
  // "elsewhere". The check below looks for that file.
  outcome = Recover(*big, bsd, target_ / "link");
  EXPECT_EQ(outcome.failure, kRecoveryNameTaken);
  EXPECT_FALSE(fs::exists(target_ / "elsewhere"));

  // The recovery dispatch hands "ntfs" records to this writer.
  std::optional<std::string> dispatched = "not called";
  // The starting text shows whether the callback ran at all. No progress callback is passed, so
  // the writer has to work without one.
  NSFileRecovery().SaveDeleteFile(*big, (target_ / "dispatched").string(), bsd, "/mnt/ntfs", "ntfs", "", 1, nullptr,
                                  [&](const std::optional<std::string>& failure) { dispatched = failure; });
  EXPECT_EQ(dispatched, std::nullopt);
  EXPECT_EQ(ReadFile(target_ / "dispatched"), ReadFile(target_ / "big"));

  // The first bytes only, in memory.
  auto head = NSRecoverFileNTFS().GetData(*big, bsd, "/mnt/ntfs", 100);
  // The limit of 100 cuts the result far below one chunk, and the call still counts as a success.
  ASSERT_TRUE(head);
  EXPECT_EQ(head->size(), 100u);
}

TEST_F(NTFSRecovery, MissingInformationOrUnreadableRecordFails) {
  std::string bsd = PrepareNTFSImage("ntfs");
  ASSERT_FALSE(bsd.empty());
  NSDeletedFileModel model;
  // With no device name the call stops with its own message, different from the one for data that
  // can't be read.
  EXPECT_EQ(Recover(model, "", target_ / "a").failure, "[恢复失败] 找不到恢复相关信息");
  // Record 5 (the root folder) has no unnamed data stream: a failure, and no empty file.
  model.FileRecord = 5;
  EXPECT_EQ(Recover(model, bsd, target_ / "c").failure, "[恢复失败] 数据读取失败");
  // The stream has to be found before the target is created, or a failed recovery would leave an
  // empty file behind.
  EXPECT_FALSE(fs::exists(target_ / "c"));
  EXPECT_FALSE(NSRecoverFileNTFS().GetData(model, bsd, "/mnt/ntfs", 0));
  // A record number far past the volume.
  model.FileRecord = 1u << 30;
  // 1u << 30 is over a billion, beyond any record of this small image. The lookup must fail like
  // an unreadable record does.
  EXPECT_EQ(Recover(model, bsd, target_ / "d").failure, "[恢复失败] 数据读取失败");
}

}  // namespace
