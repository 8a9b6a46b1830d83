// The real service executable, started on demand through the IPC layer, and the scanprobe
// tool run against it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "MountedVolume.h"
#include "SovrenDiskScanProtocol.h"
#include "Task.h"
#include "XPCTestSupport.h"

namespace {

// Drops the trailing newlines first, so that rfind finds the break before the last line of text
// and not the one that ends it: "a\nb\n" is cut to "a\nb" and gives "b". Text with no inner
// newline comes back whole, and text made of nothing but newlines gives an empty string.
std::string LastLine(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  const size_t newline = trimmed.rfind('\n');
  return newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
}

class ServiceProcess : public testing::Test {
 protected:
  void SetUp() override { ::unsetenv("MIRENDALE_LIBEXEC_DIR"); }
  TemporaryRuntime runtime_;
};

TEST_F(ServiceProcess, AScanOfAVolumeWithoutScannerCompletesWithTheFailureTextAndNoRecords) {
  auto connection = std::make_shared<NSXPCConnection>(kSovrenDiskScanServiceName);
  SovrenDiskScanProxy proxy(connection);
  proxy.XPCTypeName("数据扫描服务", false);

  auto progressText = [](int64_t& done, int64_t& all) { return std::to_string(done) + "/" + std::to_string(all); };
  // Joins the two arguments of a state reply into one string the probe can keep: (true, nil)
  // becomes "complete,nil", and a failure text takes the place of "nil".
  auto stateText = [](bool& complete, std::optional<std::string>& failure) {
    return std::string(complete ? "complete" : "running") + "," + failure.value_or("nil");
  };
  proxy.DeleteScan("disk9s1", "/Volumes/Mac", "hfs", "Mac OS Extended (Journaled)", "");
  std::string finalState;
  // A fresh probe per round, because a probe stands for one request. The prefix alone ends the
  // wait, so an unexpected failure text shows up in the comparison below with both strings
  // printed, and not as a timeout.
  ASSERT_TRUE(waitFor([&] {
    ReplyProbe poll;
    proxy.handlerScanState(poll.callback<bool, std::optional<std::string>>(stateText));
    poll.finish();
    finalState = poll.text();
    return finalState.rfind("complete", 0) == 0;
  }));
  EXPECT_EQ(finalState, "complete,无法访问磁盘");
  ReplyProbe progress, deleted, deep;
  proxy.ScanProgress(progress.callback<int64_t, int64_t>(progressText));
  proxy.handlerScanDeleteFile(deleted.callback<std::string>([](std::string& text) { return text; }));
  proxy.handlerScanDeepFile(deep.callback<std::string>([](std::string& text) { return text; }));
  ASSERT_TRUE(progress.finish());
  EXPECT_EQ(progress.text(), "0/100");
  // finish() is asserted before called() is looked at: once the request is over, a reply that was
  // not called means no batch was handed out, not one still on its way.
  ASSERT_TRUE(deleted.finish());
  EXPECT_FALSE(deleted.called());
  ASSERT_TRUE(deep.finish());
  EXPECT_FALSE(deep.called());
}

TEST_F(ServiceProcess, ScanprobeEndsAScanOfAKindWithoutScannerWithTheFailureText) {
  const std::string probe = std::string(MIRENDALE_BUILD_DIR) + "/tests/scanprobe";
  foundation::TaskOptions options;
  options.timeout = std::chrono::seconds(60);
  const auto result =
      foundation::RunTask({probe, "--interval", "0.05", "deleted", "disk9s1", "/Volumes/Mac", "apfs", "APFS"}, options);
  ASSERT_TRUE(result.started) << result.error;
  EXPECT_EQ(result.exitStatus, 1) << result.standardError;
  EXPECT_EQ(LastLine(result.standardOutput), "state: complete 无法访问磁盘");
  // The whole output is compared as well, since LastLine would hide a progress or record line
  // printed before the state.
  EXPECT_EQ(result.standardOutput, "state: complete 无法访问磁盘\n");
}

// With its config and log folders on the volume it scans, the service stores none of its
// settings there (the "KextScan" default is held for the next real change; a change would go to
// the runtime folder) and its log, held in the runtime folder until the scan, stays there, saying why.
TEST_F(ServiceProcess, ItsDefaultAndLogStayOffTheVolumeItScans) {
  MountedVolume volume(MountedVolume::Kind::Ext4);
  if (!volume.Skip().empty()) GTEST_SKIP() << volume.Skip();
  const std::string config = volume.Path() + "/config";
  const std::string logs = volume.Path() + "/logs";
  std::filesystem::create_directories(config);
  std::filesystem::create_directories(logs);
  const std::string runtime = runtime_.path() + "/user";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::setenv("MIRENDALE_LOG_DIR", logs.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("MIRENDALE_DEVICE_DIR", "/dev", 1);
  // Taken after the two folders are made and before the service is first asked for anything, so
  // that config and logs belong to the expected listing and whatever the service adds does not.
  const MountedVolume::Listing before = volume.List();

  {
    auto connection = std::make_shared<NSXPCConnection>(kSovrenDiskScanServiceName);
    SovrenDiskScanProxy proxy(connection);
    proxy.XPCTypeName("数据扫描服务", true);
    // Scans from 0 to 4 << 20 = 4194304 in windows of 65536 bytes and steps of 512.
    proxy.DeepScan(volume.BsdName(), 65536, 512, "FILE_TYPE_JPG", 0, 0, 4 << 20);
    // An EXPECT, so that a scan that does not end in time still gets to the invalidate and to the
    // unsetenv loop below.
    EXPECT_TRUE(waitFor(
        [&] {
          ReplyProbe poll;
          proxy.handlerScanState(poll.callback<bool, std::optional<std::string>>(
              [](bool& complete, std::optional<std::string>&) { return std::string(complete ? "1" : "0"); }));
          return poll.finish() && poll.text() == "1";
        },
        std::chrono::seconds(60)));
    connection->invalidate();
  }
  // Undone before the checks, because a failing ASSERT leaves the test at once and the variables
  // would then reach later cases of this process.
  for (const char* name : {"XDG_CONFIG_HOME", "MIRENDALE_LOG_DIR", "XDG_RUNTIME_DIR", "MIRENDALE_DEVICE_DIR"})
    ::unsetenv(name);

  // The log started at the greeting, before any read, in the runtime folder: nothing changed.
  EXPECT_EQ(volume.List(), before);
  std::vector<std::string> moved;
  for (const auto& entry : std::filesystem::directory_iterator(runtime + "/Mirendale/Logs"))
    moved.push_back(entry.path());
  ASSERT_EQ(moved.size(), 1u);
  std::ifstream in(moved[0]);
  std::string first;
  std::getline(in, first);
  // Compares the start of the line alone, as what follows "device" depends on the machine.
  EXPECT_EQ(first.rfind("The log goes on here: " + logs + " lies on device", 0), 0u) << first;
}

}  // namespace
