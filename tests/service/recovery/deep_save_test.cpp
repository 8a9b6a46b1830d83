// A deep-scan file saved from a device that loses its bytes before or during the save (an image
// emptied, cut short or removed, as a detached loop device reads) fails with the read failure
// and leaves no file; an intact device gives the bytes back.
#include <gtest/gtest.h>

#include "CDiskMappingPointer.h"
#include "NSDeepScanFileModel.h"
#include "NSFileRecovery.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kWindow = 65536;
constexpr int64_t kImageBytes = 4 * kWindow;
constexpr uint64_t kOffset = 3 * 512;
constexpr uint64_t kFileBytes = 3 * kWindow;
constexpr const char* kDevice = "disk.img";  // the image's name in the device folder

std::string Pattern(size_t bytes) {
  std::string text(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>(i * 7 + i / 251);
  return text;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

enum class Loss { kNone, kEmptiedBefore, kCutBefore, kRemovedBefore, kCutDuring, kEmptiedDuring };

struct LossCase {
  const char* name;
  Loss loss;
};

class DeepSaveFromAVanishingDevice : public testing::TestWithParam<LossCase> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mirendale-deep-save-XXXXXX";
    folder = ::mkdtemp(pattern);
    image = folder + "/" + kDevice;
    ::setenv("MIRENDALE_DEVICE_DIR", folder.c_str(), 1);
    std::ofstream(image, std::ios::binary) << Pattern(kImageBytes);
    target = folder + "/out/carved.bin";
    fs::create_directories(folder + "/out");
  }
  void TearDown() override {
    ::unsetenv("MIRENDALE_DEVICE_DIR");
    fs::remove_all(folder);
  }

  std::string folder, image, target;
};

TEST_P(DeepSaveFromAVanishingDevice, FailsWithTheReadFailureAndLeavesNoFile) {
  const Loss loss = GetParam().loss;
  if (loss == Loss::kEmptiedBefore) fs::resize_file(image, 0);
  if (loss == Loss::kCutBefore) fs::resize_file(image, kImageBytes / 2);
  if (loss == Loss::kRemovedBefore) fs::remove(image);

  std::optional<std::string> failure;
  if (loss == Loss::kCutDuring || loss == Loss::kEmptiedDuring) {
    // The reader has its first window when the device loses the rest.
    CDiskMappingPointer reader(kDevice, kOffset, 0, 0, kWindow, 512);
    ASSERT_EQ(reader.m_ErrorCode, 0);
    const uintmax_t left = loss == Loss::kCutDuring ? kWindow + 100 : 0;
    NSFileRecovery::WriteFileData(
        reader, kFileBytes, target, std::atomic<bool>(false),
        [&](uint64_t, uint64_t done) {
          if (done == 0) fs::resize_file(image, left);
        },
        [&](const std::optional<std::string>& text) { failure = text; });
  } else {
    NSDeepScanFileModel record;
    record.VolumeName = kDevice;
    record.Offset = kOffset;
    record.FileSize = kFileBytes;
    record.ReadBlockSize = kWindow;
    record.ScanBlockSize = 512;
    NSFileRecovery recovery;
    std::promise<std::optional<std::string>> ended;
    recovery.SaveDeepFile(record, target, nullptr,
                          [&ended](const std::optional<std::string>& text) { ended.set_value(text); });
    failure = ended.get_future().get();
  }

  if (loss == Loss::kNone) {
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(ReadAll(target), Pattern(kImageBytes).substr(kOffset, kFileBytes));
    return;
  }
  EXPECT_EQ(failure, std::string(kRecoveryReadFailed));
  EXPECT_TRUE(fs::is_empty(folder + "/out"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeepSaveFromAVanishingDevice,
    testing::Values(LossCase{"intact", Loss::kNone}, LossCase{"emptied_before", Loss::kEmptiedBefore},
                    LossCase{"cut_before", Loss::kCutBefore}, LossCase{"removed_before", Loss::kRemovedBefore},
                    LossCase{"cut_during", Loss::kCutDuring}, LossCase{"emptied_during", Loss::kEmptiedDuring}),
    [](const testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

}  // namespace
