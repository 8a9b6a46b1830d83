// A deep-scan file saved from a device that loses its bytes before or during the save (an image
// emptied, cut short or removed, as a detached loop device reads) fails with the read failure
// and leaves no file; an intact device gives the bytes back. A run of saves reads each file's own
// bytes, whatever window its scan used, from a device opened once for the run.
#include <gtest/gtest.h>

#include "CDiskMappingPointer.h"
#include "NSDeepScanFileModel.h"
#include "NSFileRecovery.h"

#include <unistd.h>

#include <cstdlib>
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

// A folder of its own as the device folder, holding the image and the saves' target folder.
template <class Base>
class WithImageFolder : public Base {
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

class DeepSaveFromAVanishingDevice : public WithImageFolder<testing::TestWithParam<LossCase>> {};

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
        reader, kOffset, kFileBytes, target, std::atomic<bool>(false),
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

// Bytes this process has had from read calls so far (the kernel's count, so every way of reading
// the image counts).
uint64_t BytesReadByProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

// Descriptors of this process open on the file.
int DescriptorsOn(const std::string& path) {
  int count = 0;
  const fs::path file = fs::canonical(path);
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error) == file) ++count;
  }
  return count;
}

struct CarvedFile {
  uint64_t offset;
  uint64_t bytes;
};

class DeepSaveRun : public WithImageFolder<testing::Test> {};

TEST_F(DeepSaveRun, ReadsEachFilesOwnBytesFromTheDeviceOpenedOnce) {
  // The image is larger than the files together, so a save that reads a window of the scan's
  // size, or the device whole, shows; the files lie as the scan finds them and off its steps.
  constexpr uint64_t kImage = 4 * NSFileRecovery::kCopyReadBytes;
  const std::string bytes = Pattern(kImage);
  std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
  const CarvedFile files[] = {
      {512 * 7, 1},                                                                // one byte
      {4096, 4096},                                                                // one page
      {65536 + 13, 20000},                                                         // off the scan's steps
      {NSFileRecovery::kCopyReadBytes - 512, NSFileRecovery::kCopyReadBytes + 3},  // more than one read
      {kImage - 33000, 33000},                                                     // up to the device end
  };
  // Room for the unit the device's reader reads when it opens, and for reading /proc/self/io.
  constexpr uint64_t kOverhead = 8192;

  NSFileRecovery recovery;
  for (size_t i = 0; i < std::size(files); ++i) {
    NSDeepScanFileModel record;
    record.VolumeName = kDevice;
    record.Offset = files[i].offset;
    record.FileSize = files[i].bytes;
    record.ReadBlockSize = 8388608;  // the window of the scan that found it
    record.ScanBlockSize = 512;
    const std::string saved = folder + "/out/file" + std::to_string(i);
    std::optional<std::string> failure = "not ended";
    const uint64_t before = BytesReadByProcess();
    recovery.SaveDeepFile(record, saved, nullptr, [&](const std::optional<std::string>& text) { failure = text; });
    const uint64_t read = BytesReadByProcess() - before;
    SCOPED_TRACE("file " + std::to_string(i));
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_GE(read, files[i].bytes);
    EXPECT_LE(read, files[i].bytes + kOverhead);
    EXPECT_EQ(DescriptorsOn(image), 1);
    EXPECT_EQ(ReadAll(saved), bytes.substr(files[i].offset, files[i].bytes));
  }
  recovery.ReleaseVolumes();
  EXPECT_EQ(DescriptorsOn(image), 0);
}

}  // namespace
