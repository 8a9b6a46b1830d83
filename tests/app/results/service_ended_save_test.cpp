// A recovery whose service ends mid-run (SIGTERM, SIGINT, or a crash) while its saves wait on a
// disk the test holds: the run goes on with a new service, which is sent the saves in flight
// again. Let through, every file is saved whole; stopped while the new service waits on the disk
// again, the files it had not saved are counted as not recovered, and the end says the recovery
// service ended.
#include "BuiltService.h"
#include "DeepScanFile.h"
#include "GatedImageFs.h"
#include "LocalizedText.h"
#include "NSRecvoeryFileWindow.h"
#include "ProcText.h"
#include "QtTestLoop.h"
#include "ServiceProcesses.h"
#include "XPCTestSupport.h"

#include <QMessageBox>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kFiles = 6;
// Each file lies at the start of a mebibyte of its own: a read ahead of one never reaches the next.
constexpr uint64_t kEvery = 1024 * 1024;
constexpr uint64_t kFileBytes = 200 * 1024;
constexpr auto kWait = std::chrono::seconds(120);

std::vector<uint8_t> PatternedImage() {
  std::vector<uint8_t> image(static_cast<size_t>(kFiles) * kEvery);
  for (size_t at = 0; at < image.size(); ++at) image[at] = static_cast<uint8_t>((at * 2654435761u) >> 13);
  return image;
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process is gone or going: its first thread has ended (a thread held in a read of the test's
// disk keeps the rest of it until the read returns).
bool Ending(pid_t pid) {
  const std::vector<std::string> fields = StatFields(pid);
  return fields.empty() || fields[0] == "Z" || fields[0] == "X";
}

bool WaitUnlooped(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + kWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

struct EndedCase {
  const char* label;
  int signal;
  bool stop;  // stopped while the new service waits on the disk; else the disk answers
};

class ServiceEndedSave : public testing::TestWithParam<EndedCase> {};

TEST_P(ServiceEndedSave, TheSavesInFlightAreSentAgainOrCountedWithTheReason) {
  const EndedCase& c = GetParam();
  TemporaryRuntime runtime;
  const std::string devices = runtime.path() + "/devices";
  const fs::path service = fs::canonical(std::string(MIRENDALE_BUILD_DIR) + "/libexec/MirendaleDiskScan");
  // Set before the file system's threads start and undone once they are gone: they read it.
  const BuiltServiceInUse builtService(devices, service.parent_path().string());
  const std::vector<uint8_t> image = PatternedImage();
  GatedImageFs disk(devices, {{"disk.img", image}});
  const ServicesEndedOnLeaving ended(service);
  if (!disk.Mounted()) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
  const std::string target = runtime.path() + "/saved";
  ASSERT_TRUE(fs::create_directory(target));
  NSFileList files;
  for (int64_t file = 0; file < kFiles; ++file)
    files.push_back(DeepScanFile("disk.img", static_cast<uint64_t>(file) * kEvery, kFileBytes,
                                 "f" + std::to_string(file) + ".bin"));
  diskarbitration::DADescription description;
  description[diskarbitration::kDAMediaBSDName] = std::string("disk.img");
  description[diskarbitration::kDAMediaSize] = static_cast<int64_t>(image.size());

  disk.HoldFrom("disk.img", 0);
  NSRecvoeryFileWindow window;
  std::optional<std::pair<int64_t, int64_t>> result;
  window.handlerFinished = [&result](int64_t saved, int64_t failed) { result = {saved, failed}; };
  window.RecoveryFile(files, QString::fromStdString(target), NSDiskModel::Create(description), ESaveTypeFolder);
  ASSERT_TRUE(SpinUntil([&] { return disk.Waiting("disk.img") > 0 || result; }, kWait));
  ASSERT_FALSE(result.has_value()) << "the run ended before its service waited on the disk";
  const std::vector<pid_t> first = ServiceProcessesOf(service, runtime.path());
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(::kill(first[0], c.signal), 0);
  // Its read let go only once it is going, so that it writes nothing more.
  ASSERT_TRUE(WaitUnlooped([&] { return Ending(first[0]); }));
  if (!c.stop) {
    disk.Open();
  } else {
    // The first file is read as before; the new service waits on the second.
    disk.HoldFrom("disk.img", kEvery);
    ASSERT_TRUE(SpinUntil([&] { return disk.ReadsFrom("disk.img", kEvery) > 0 || result; }, kWait));
    ASSERT_FALSE(result.has_value());
    window.StopRecoveryBtEvent();
  }
  ASSERT_TRUE(SpinUntil([&] { return result.has_value(); }, kWait));
  disk.Open();

  const int64_t saved = c.stop ? 1 : kFiles;
  EXPECT_EQ(*result, (std::pair<int64_t, int64_t>{saved, kFiles - saved}));
  std::map<std::string, std::vector<uint8_t>> written;
  for (const auto& entry : fs::directory_iterator(target))
    written[entry.path().filename().string()] = ReadAll(entry.path());
  ASSERT_EQ(written.size(), static_cast<size_t>(saved));
  for (int64_t file = 0; file < saved; ++file) {
    const auto from = image.begin() + static_cast<std::ptrdiff_t>(file * kEvery);
    EXPECT_EQ(written["f" + std::to_string(file) + ".bin"], std::vector<uint8_t>(from, from + kFileBytes)) << file;
  }
  ASSERT_NE(window.EndAlert(), nullptr);
  const QString told = window.EndAlert()->informativeText();
  EXPECT_EQ(told.contains(Tr("RecoverWhyServiceEnded")), c.stop) << told.toStdString();
  EXPECT_NE(Tr("RecoverWhyServiceEnded"), "RecoverWhyServiceEnded");
  window.CloseEvent();
}

INSTANTIATE_TEST_SUITE_P(Cases, ServiceEndedSave,
                         testing::Values(EndedCase{"TermThenStop", SIGTERM, true},
                                         EndedCase{"IntThenTheDiskAnswers", SIGINT, false},
                                         EndedCase{"CrashThenStop", SIGKILL, true},
                                         EndedCase{"CrashThenTheDiskAnswers", SIGKILL, false}),
                         [](const testing::TestParamInfo<EndedCase>& info) { return info.param.label; });

}  // namespace
