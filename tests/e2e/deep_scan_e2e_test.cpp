// The deep scan through the real service, started on demand by scanprobe: image files laid at
// known offsets in random filler are each reported at their offset with size and extension, a
// carved file saves byte for byte, and a refused window or step ends the scan with the failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "CarvingTestSupport.h"
#include "RecoveryFailure.h"
#include "ScanProbeRun.h"

#include <unistd.h>

#include <filesystem>

namespace {

constexpr uint64_t kWindow = 8 * 1024 * 1024;
constexpr uint64_t kStep = 512;
constexpr size_t kImageBytes = kWindow + 1024 * 1024;
const std::string kTypes =
    "FILE_TYPE_PNG,FILE_TYPE_JPG,FILE_TYPE_BMP,FILE_TYPE_GIF,FILE_TYPE_ICON,FILE_TYPE_PSD";

struct LaidFile {
  uint64_t offset;
  std::string sample;
  std::string extension;
};

// Samples at step-aligned offsets: the first step, one running across the window boundary, some
// inside either window and one close to the device's end.
const std::vector<LaidFile> kLaid = {
    {0, "sample.png", "png"},
    {1024 * 1024 + 3 * kStep, "sample.bmp", "bmp"},
    {3 * 1024 * 1024, "sample.gif", "gif"},
    {5 * 1024 * 1024 + 2 * kStep, "sample.ico", "ico"},
    {kWindow - kStep, "sample.jpg", "jpg"},
    {kWindow + 16 * kStep, "sample.psd", "psd"},  // clear of the JPEG's end
    {kImageBytes - 8192, "sample.png", "png"},
};

std::vector<uint8_t> LaidImage() {
  std::vector<uint8_t> bytes = RandomBytes(kImageBytes, 2024);
  for (const LaidFile& laid : kLaid) LayAt(bytes, laid.offset, ReadSample(laid.sample));
  return bytes;
}

class DeepScanImage : public testing::Test {
 protected:
  ScanProbeOutput DeepScan(uint64_t window, uint64_t step) const {
    return RunScanProbe({"deep", image_, std::to_string(window), std::to_string(step), kTypes, "0",
                         std::to_string(kImageBytes)},
                        disk_.Folder());
  }

  TempFile disk_{LaidImage()};
  const std::string image_ = "disk.img";  // the image's name in the device folder
};

TEST_F(DeepScanImage, ReportsEveryLaidFileAtItsOffsetAndSavesOneByteForByte) {
  const ScanProbeOutput scan = DeepScan(kWindow, kStep);
  ASSERT_TRUE(scan.started) << scan.standardError;
  EXPECT_FALSE(scan.timedOut);
  EXPECT_EQ(scan.lastLine, "state: complete") << scan.standardError;
  EXPECT_EQ(scan.exitStatus, 0);
  const std::vector<NSDeepScanFileModel> records = DeepRecords(scan);

  std::set<std::tuple<uint64_t, uint64_t, std::string>> reported, expected;
  for (const NSDeepScanFileModel& r : records) {
    reported.emplace(r.Base + r.Offset, r.FileSize, r.Extname);
    EXPECT_EQ(r.Base % kWindow, 0u);
    EXPECT_LT(r.Offset, kWindow);
    EXPECT_EQ(r.ReadBlockSize, kWindow);
    EXPECT_EQ(r.ScanBlockSize, static_cast<int32_t>(kStep));
    EXPECT_EQ(r.VolumeName, image_);
  }
  for (const LaidFile& laid : kLaid) expected.emplace(laid.offset, ReadSample(laid.sample).size(), laid.extension);
  EXPECT_EQ(reported, expected);
  EXPECT_EQ(records.size(), kLaid.size());

  // The JPEG that runs across the window boundary, saved from its record.
  const auto jpeg = std::find_if(records.begin(), records.end(),
                                 [](const NSDeepScanFileModel& r) { return r.Base + r.Offset == kWindow - kStep; });
  ASSERT_NE(jpeg, records.end());
  const std::string target = disk_.Folder() + "/carved.jpg";
  const ScanProbeOutput save = RunScanProbe({"save-deep", jpeg->JsonData(), target}, disk_.Folder());
  EXPECT_EQ(save.exitStatus, 0) << save.lastLine << save.standardError;
  const auto state = ParseSaveLine(save.lastLine);
  ASSERT_TRUE(state) << save.lastLine;
  EXPECT_TRUE(state->finished);
  EXPECT_EQ(state->failure, "");
  EXPECT_EQ(state->done, jpeg->FileSize);
  EXPECT_EQ(ReadWholeFile(target), ReadSample("sample.jpg"));
}

// The device loses its bytes after the scan (a loop device detached reads as empty): the save
// ends with the read failure and leaves no file, and does not pass zeros off as the file.
TEST_F(DeepScanImage, ASaveFromADeviceThatLostItsBytesFailsAndLeavesNoFile) {
  const ScanProbeOutput scan = DeepScan(kWindow, kStep);
  ASSERT_EQ(scan.lastLine, "state: complete") << scan.standardError;
  const std::vector<NSDeepScanFileModel> records = DeepRecords(scan);
  ASSERT_FALSE(records.empty());
  for (const uintmax_t left : {uintmax_t{0}, uintmax_t{kWindow}}) {
    ASSERT_EQ(::truncate(disk_.Path().c_str(), static_cast<off_t>(left)), 0);
    // The PNG close to the device's end, past what is left of it.
    const NSDeepScanFileModel& last = *std::max_element(records.begin(), records.end(),
                                                        [](const NSDeepScanFileModel& a, const NSDeepScanFileModel& b) {
                                                          return a.Base + a.Offset < b.Base + b.Offset;
                                                        });
    const std::string target = disk_.Folder() + "/lost-" + std::to_string(left) + ".png";
    const ScanProbeOutput save = RunScanProbe({"save-deep", last.JsonData(), target}, disk_.Folder());
    const auto state = ParseSaveLine(save.lastLine);
    ASSERT_TRUE(state) << save.lastLine << save.standardError;
    EXPECT_TRUE(state->finished);
    EXPECT_EQ(state->failure, kRecoveryReadFailed) << left;
    EXPECT_FALSE(std::filesystem::exists(target)) << left;
  }
}

TEST_F(DeepScanImage, ARefusedWindowOrStepEndsWithTheFailureText) {
  for (const auto& [window, step] : {std::pair<uint64_t, uint64_t>{kWindow, 0}, {kWindow, 768}, {1000, kStep}}) {
    const ScanProbeOutput scan = DeepScan(window, step);
    EXPECT_EQ(scan.lastLine, "state: complete 无法访问磁盘") << window << "/" << step;
    EXPECT_TRUE(scan.lines.empty()) << window << "/" << step;
    EXPECT_EQ(scan.exitStatus, 1);
  }
}

}  // namespace
