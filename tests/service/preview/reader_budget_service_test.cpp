// The service's readers share one budget whatever the number of connections: forty clients asking
// five thumbnails of a picture each never have more readers running at once than the budget's
// count, and every thumbnail is drawn, or left unanswered (busy), never answered as no picture.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BuiltService.h"
#include "CarvingTestSupport.h"
#include "FoundPicture.h"
#include "NSDeepScanFileModel.h"
#include "ProcText.h"
#include "ServiceProcesses.h"
#include "SovrenDiskScanProtocol.h"
#include "XPCTestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr int kClients = 40;
constexpr int kThumbnailsEach = 5;

fs::path ServiceExecutable() { return fs::canonical(std::string(MIRENDALE_BUILD_DIR) + "/libexec/MirendaleDiskScan"); }

// The children the process has that read a picture, as its threads' /proc entries list them one
// after another: those under their filter. Spares started ahead of their requests hold no
// budget's place until they are given one, and put their filter on only then.
std::set<pid_t> ChildrenOf(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::set<pid_t> found;
  DIR* folder = ::opendir(tasks.c_str());
  if (folder == nullptr) return found;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream children(tasks + "/" + entry->d_name + "/children");
    for (pid_t child; children >> child;) {
      if (ProcStatusField("/proc/" + std::to_string(child) + "/status", "Seccomp").value_or("").find('2') !=
          std::string::npos)
        found.insert(child);
    }
  }
  ::closedir(folder);
  return found;
}

// Whether the process runs still: neither gone nor ended and not yet reaped.
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

// What became of one thumbnail request.
struct Answers {
  std::mutex mutex;
  int drawn = 0;
  int noPicture = 0;
  int unanswered = 0;
};

// Counts the reply once it is called, or as unanswered when it is released uncalled.
class Counted {
 public:
  explicit Counted(std::shared_ptr<Answers> answers, std::vector<uint8_t> expected)
      : answers_(std::move(answers)), expected_(std::move(expected)) {}
  ~Counted() {
    if (called_) return;
    std::lock_guard lock(answers_->mutex);
    ++answers_->unanswered;
  }
  void Take(const std::optional<std::vector<uint8_t>>& image) {
    called_ = true;
    std::lock_guard lock(answers_->mutex);
    ++(image && *image == expected_ ? answers_->drawn : answers_->noPicture);
  }

 private:
  std::shared_ptr<Answers> answers_;
  std::vector<uint8_t> expected_;
  bool called_ = false;
};

TEST(ServiceReaderBudget, FortyConnectionsRunNoMoreReadersAtOnceThanTheBudget) {
  const TemporaryRuntime runtime;
  const std::string devices = runtime.path() + "/devices";
  fs::create_directories(devices);
  const std::vector<uint8_t> png = ReadSample("sample.png");
  {
    const int fd = ::open((devices + "/disk.img").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, png.data(), png.size(), 0), static_cast<ssize_t>(png.size()));
    ::close(fd);
  }
  const BuiltServiceInUse built(devices, ServiceExecutable().parent_path());
  NSDeepScanFileModel record;
  record.FileSize = png.size();
  record.ReadBlockSize = 1024 * 1024;
  record.ScanBlockSize = 512;
  record.Extname = "png";
  record.VolumeName = "disk.img";

  // The service started and greeting before the clients come.
  std::vector<std::shared_ptr<NSXPCConnection>> connections;
  connections.push_back(std::make_shared<NSXPCConnection>(kSovrenDiskScanServiceName));
  {
    ReplyProbe started;
    SovrenDiskScanProxy(connections.front()).ScanProgress(started.callback<int64_t, int64_t>([](int64_t, int64_t) {
      return std::string();
    }));
    ASSERT_TRUE(started.finish(std::chrono::seconds(120)));
  }
  const std::vector<pid_t> services = ServiceProcessesOf(ServiceExecutable(), runtime.path());
  ASSERT_EQ(services.size(), 1u);
  const pid_t service = services.front();

  std::atomic<bool> watching{true};
  std::atomic<size_t> most{0};
  // One look is no snapshot: a child that ended early in it and one started late would both count.
  // A child seen by two looks in a row lived from the end of the first to the start of the second:
  // those were all running at once.
  std::thread watcher([&] {
    std::set<pid_t> before = ChildrenOf(service);
    while (watching) {
      const std::set<pid_t> now = ChildrenOf(service);
      const auto both = std::count_if(now.begin(), now.end(), [&](pid_t child) { return before.count(child) != 0; });
      if (static_cast<size_t>(both) > most) most = static_cast<size_t>(both);
      before = now;
    }
  });
  auto answers = std::make_shared<Answers>();
  for (int k = 1; k < kClients; ++k)
    connections.push_back(std::make_shared<NSXPCConnection>(kSovrenDiskScanServiceName));
  for (const auto& connection : connections) {
    SovrenDiskScanProxy proxy(connection);
    for (int t = 0; t < kThumbnailsEach; ++t) {
      auto counted = std::make_shared<Counted>(answers, png);
      proxy.DeepScanFileThumbnai(
          record.JsonData(), "a.png",
          [counted](std::optional<std::vector<uint8_t>> image, std::optional<std::string>) { counted->Take(image); });
    }
  }
  const bool all = waitFor(
      [&] {
        std::lock_guard lock(answers->mutex);
        return answers->drawn + answers->noPicture + answers->unanswered == kClients * kThumbnailsEach;
      },
      std::chrono::minutes(5));
  watching = false;
  watcher.join();
  for (const auto& connection : connections) connection->invalidate();
  // Tests running beside this one end every service of the build as they leave: what this one
  // saw before then still counts, but whether it drew is asked only of a service that lived on.
  const bool lived = Running(service);
  // This test's service only: others of the build may serve other tests.
  ::kill(service, SIGKILL);
  ASSERT_TRUE(all) << "not every thumbnail ended";
  RecordProperty("readers_at_once", static_cast<int>(most.load()));
  EXPECT_LE(most.load(), size_t{kServiceReaders});
  std::lock_guard lock(answers->mutex);
  EXPECT_EQ(answers->noPicture, 0);
  if (lived) {
    EXPECT_GE(most.load(), 1u) << "no reader was seen";
    EXPECT_GT(answers->drawn, 0);
  }
}

}  // namespace
