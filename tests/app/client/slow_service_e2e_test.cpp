// The real service reading through a disk the test holds slow for as long as it likes: a preview
// whose read takes longer than the answer limit waits for it while the service still answers
// whether it lives, so the service is not ended, and a deep scan running on it meanwhile goes on
// to its end; a preview of another file asked meanwhile does not wait behind the slow read, and
// the slow file is answered once its disk answers. A service that hangs is still ended in the
// limit (hung_service_e2e_test).
#include "BuiltService.h"
#include "CarvingTestSupport.h"
#include "GatedImageFs.h"
#include "NSFilePreviewManager.h"
#include "NSScanDataManager.h"
#include "QtTestLoop.h"
#include "ServiceProcesses.h"
#include "XPCTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kImageBytes = 32LL * 1024 * 1024;
constexpr int64_t kPictureEvery = 2LL * 1024 * 1024;
constexpr std::chrono::milliseconds kAnswerLimit{1000};
constexpr auto kLimit = std::chrono::seconds(120);

// A picture every two MiB.
std::vector<uint8_t> Pictures(const std::vector<uint8_t>& png) {
  return RepeatedImage(png, kPictureEvery, kImageBytes);
}

TEST(SlowService, APreviewLongerThanTheLimitWaitsAndTheServiceAndItsScanGoOn) {
  TestApplication();
  TemporaryRuntime runtime;
  const std::vector<uint8_t> png = ReadSample("sample.png");
  const fs::path service = fs::canonical(std::string(MIRENDALE_BUILD_DIR) + "/libexec/MirendaleDiskScan");
  const std::string devices = runtime.path() + "/devices";
  const BuiltServiceInUse builtService(devices, service.parent_path().string());
  GatedImageFs disks(devices, {{"disk.img", Pictures(png)}, {"slow.img", Pictures(png)}});
  if (!disks.Mounted()) GTEST_SKIP() << "cannot mount a FUSE file system";
  // The scan's reads wait from the middle of its disk on, so it runs while the preview is asked;
  // every read of the preview's disk waits.
  disks.HoldFrom("disk.img", kImageBytes / 2);
  disks.HoldFrom("slow.img", 0);

  std::mutex mutex;
  std::optional<std::optional<std::string>> completion;
  auto driver = NSScanDataManager::Create();
  driver->setHandlerScanComplete([&](const std::optional<std::string>& text) {
    std::lock_guard lock(mutex);
    completion = text;
  });
  const auto completed = [&] {
    std::lock_guard lock(mutex);
    return completion.has_value();
  };
  driver->DeepScan("disk.img", "", 512, {"IMAGE"}, 0, kImageBytes);
  ASSERT_TRUE(SpinUntil([&] { return disks.Waiting("disk.img") > 0; }, kLimit));
  const std::vector<pid_t> running = ServiceProcesses(service);
  ASSERT_EQ(running.size(), 1u);
  // Once it runs: a service that starts under a sanitizer may take longer to answer first.
  driver->setServiceAnswerLimit(kAnswerLimit);

  auto preview = NSFilePreviewManager::Create();
  preview->setServiceAnswerLimit(kAnswerLimit);
  auto record = std::make_shared<NSDeepScanFileModel>();
  record->VolumeName = "slow.img";
  record->FileSize = static_cast<int64_t>(png.size());
  record->Extname = "png";
  record->ReadBlockSize = 1024 * 1024;
  record->ScanBlockSize = 512;
  bool answered = false;
  bool unanswered = false;
  const auto previewAnswered = [&] {
    std::lock_guard lock(mutex);
    return answered || unanswered;
  };
  preview->Preview(
      NSFileData::CreateDeep(record, ""), {},
      [&](std::optional<PreviewBytes>, std::optional<std::string>) {
        std::lock_guard lock(mutex);
        answered = true;
      },
      [&] {
        std::lock_guard lock(mutex);
        unanswered = true;
      });
  ASSERT_TRUE(SpinUntil([&] { return disks.Waiting("slow.img") == 1; }, kLimit));
  // Well past the time in which a service that answers nothing is ended, the preview still waits
  // for its read and the service runs on.
  SpinFor(3 * kAnswerLimit);
  EXPECT_FALSE(previewAnswered());
  EXPECT_EQ(ServiceProcesses(service), running);
  EXPECT_FALSE(completed());

  disks.Open();
  ASSERT_TRUE(SpinUntil(previewAnswered, kLimit));
  EXPECT_TRUE(answered);
  ASSERT_TRUE(SpinUntil(completed, kLimit));
  EXPECT_EQ(*completion, std::nullopt);
  EXPECT_EQ(driver->AllFileNum(), kImageBytes / kPictureEvery);
  EXPECT_EQ(ServiceProcesses(service), running);
  for (pid_t left : ServiceProcesses(service)) ::kill(left, SIGKILL);
}

struct Answer {
  bool answered = false;
  bool image = false;
};

// The last answer to a preview of a carved picture at the start of `volume`.
void AskPreview(NSFilePreviewManager& preview, const std::string& volume, size_t size, std::mutex& mutex,
                Answer& answer) {
  auto record = std::make_shared<NSDeepScanFileModel>();
  record->VolumeName = volume;
  record->FileSize = static_cast<int64_t>(size);
  record->Extname = "png";
  record->ReadBlockSize = 1024 * 1024;
  record->ScanBlockSize = 512;
  {
    std::lock_guard lock(mutex);
    answer = {};
  }
  preview.Preview(NSFileData::CreateDeep(record, ""), {},
                  [&mutex, &answer](std::optional<PreviewBytes> image, std::optional<std::string>) {
                    std::lock_guard lock(mutex);
                    answer = {true, image.has_value()};
                  });
}

TEST(SlowService, APreviewAskedWhileASlowOneWaitsIsAnsweredAndTheSlowOneShowsWhenItsDiskAnswers) {
  TestApplication();
  TemporaryRuntime runtime;
  const std::vector<uint8_t> png = ReadSample("sample.png");
  const fs::path service = fs::canonical(std::string(MIRENDALE_BUILD_DIR) + "/libexec/MirendaleDiskScan");
  const std::string devices = runtime.path() + "/devices";
  const BuiltServiceInUse builtService(devices, service.parent_path().string());
  GatedImageFs disks(devices, {{"fast.img", Pictures(png)}, {"slow.img", Pictures(png)}});
  if (!disks.Mounted()) GTEST_SKIP() << "cannot mount a FUSE file system";
  disks.HoldFrom("slow.img", 0);
  // A picture is data with the PNG signature (the application installs a codec of Qt's).
  const PreviewImageCodec saved = CurrentPreviewImageCodec();
  CurrentPreviewImageCodec() = {[](const PreviewBytes& data) {
                                  static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G'};
                                  return data.size() > 4 && std::equal(kSignature, kSignature + 4, data.begin());
                                }};

  // Long enough for a sanitized service to start and answer whether it lives.
  constexpr std::chrono::milliseconds kLimit{5000};
  auto preview = NSFilePreviewManager::Create();
  preview->setServiceAnswerLimit(kLimit);
  std::mutex mutex;
  Answer slow, fast;
  const auto answered = [&mutex](const Answer& answer) {
    return [&mutex, &answer] {
      std::lock_guard lock(mutex);
      return answer.answered;
    };
  };
  AskPreview(*preview, "slow.img", png.size(), mutex, slow);
  ASSERT_TRUE(SpinUntil([&] { return disks.Waiting("slow.img") > 0; }, kLimit));

  // The user moved on to another file while the first still reads.
  const auto asked = std::chrono::steady_clock::now();
  AskPreview(*preview, "fast.img", png.size(), mutex, fast);
  ASSERT_TRUE(SpinUntil(answered(fast), 2 * kLimit));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, kLimit);
  EXPECT_TRUE(fast.image);
  EXPECT_EQ(disks.Waiting("slow.img"), 1) << "the slow read is still held";

  // Past the limit the slow one still waits for its disk, and is shown once the disk answers.
  SpinFor(kLimit);
  EXPECT_FALSE(answered(slow)());
  disks.Open();
  ASSERT_TRUE(SpinUntil(answered(slow), 2 * kLimit));
  EXPECT_TRUE(slow.image);
  CurrentPreviewImageCodec() = saved;
  preview.reset();
  for (pid_t left : ServiceProcesses(service)) ::kill(left, SIGKILL);
}

}  // namespace
