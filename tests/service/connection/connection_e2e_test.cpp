// The real service executable, started on demand through the IPC layer, and the scanprobe
// tool run against it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "SovrenDiskScanProtocol.h"
#include "Task.h"
#include "XPCTestSupport.h"

namespace {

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
  auto stateText = [](bool& complete, std::optional<std::string>& failure) {
    return std::string(complete ? "complete" : "running") + "," + failure.value_or("nil");
  };
  proxy.DeleteScan("disk9s1", "/Volumes/Mac", "hfs", "Mac OS Extended (Journaled)", "");
  std::string finalState;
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
  EXPECT_EQ(result.standardOutput, "state: complete 无法访问磁盘\n");
}

}  // namespace
