// The real service executable, started on demand from libexec/ beside this test's folder.
#include "SovrenDiskScanProtocol.h"
#include "XPCTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(DiskScanServiceEntry, StartsOnDemandAndAnswersAnIdleScan) {
  TemporaryRuntime runtime;
  ::unsetenv("MIRENDALE_LIBEXEC_DIR");
  auto connection = std::make_shared<NSXPCConnection>(kSovrenDiskScanServiceName);
  int invalidations = 0;
  connection->setInvalidationHandler([&] { ++invalidations; });
  SovrenDiskScanProxy proxy(connection);
  proxy.XPCTypeName("数据扫描服务", false);

  // Each probe turns its reply into one string, so a flag of false with no failure text becomes
  // "running,nil".
  ReplyProbe progress, state, batch;
  proxy.ScanProgress(progress.callback<int64_t, int64_t>(
      [](int64_t& done, int64_t& all) { return std::to_string(done) + "/" + std::to_string(all); }));
  proxy.handlerScanState(state.callback<bool, std::optional<std::string>>(
      [](bool& complete, std::optional<std::string>& failure) {
        return std::string(complete ? "complete" : "running") + "," + failure.value_or("nil");
      }));
  proxy.handlerScanDeleteFile(batch.callback<std::string>([](std::string& text) { return text; }));

  // finish() comes before text() for each probe, as the replies come from another process.
  ASSERT_TRUE(progress.finish());
  EXPECT_EQ(progress.text(), "0/0");
  ASSERT_TRUE(state.finish());
  // No scan was started here, so "running" only means that the complete flag is false.
  EXPECT_EQ(state.text(), "running,nil");
  ASSERT_TRUE(batch.finish());
  // finish() succeeded although the callback never ran, so only called() shows that no batch text
  // was delivered.
  EXPECT_FALSE(batch.called());
  // Checked last, so an invalidation during any of the three requests is counted.
  EXPECT_EQ(invalidations, 0);
}

}  // namespace
