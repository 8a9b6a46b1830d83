// A connection object behind a listener in this process, polled over the IPC layer as the
// application polls it: every record of a scan arrives once, in order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NSXPCListener.h"
#include "RecordText.h"
#include "ServiceDelegate.h"
#include "SovrenDiskScan.h"
#include "SovrenDiskScanProtocol.h"
#include "TestScanners.h"
#include "XPCTestSupport.h"

namespace {

constexpr const char* kName = "test.mirendale.ConnectionBatches";

class ConnectionOverIpc : public testing::Test {
 protected:
  void SetUp() override {
    listener_ = std::make_unique<NSXPCListener>(runtime_.path() + "/" + kName + ".sock");
    listener_->setDelegate(std::make_shared<ServiceDelegate>([] { return SovrenDiskScan::Create(ScriptParts()); }));
    thread_ = std::thread([this] { listener_->resume(); });
  }
  void TearDown() override {
    listener_->invalidate();
    thread_.join();
  }

  TemporaryRuntime runtime_;
  std::unique_ptr<NSXPCListener> listener_;
  std::thread thread_;
};

TEST_F(ConnectionOverIpc, PollingCollectsEveryRecordOnceInOrder) {
  SovrenDiskScanProxy proxy(std::make_shared<NSXPCConnection>(kName));
  proxy.XPCTypeName("数据扫描服务", false);
  proxy.DeleteScan("records:300", "/mnt/v", "script", "", "");

  std::vector<std::string> names;
  auto pollOnce = [&](bool& complete) {
    ReplyProbe batch, state;
    proxy.handlerScanDeleteFile(batch.callback<std::string>([](std::string& text) { return text; }));
    proxy.handlerScanState(state.callback<bool, std::optional<std::string>>(
        [](bool& done, std::optional<std::string>&) { return std::string(done ? "complete" : "running"); }));
    EXPECT_TRUE(batch.finish());
    EXPECT_TRUE(state.finish());
    if (batch.called()) {
      EXPECT_FALSE(batch.text().empty());
      const Json::Value root = record_text::ParseObject(batch.text());
      for (const Json::Value& record : root["FileList"]) {
        names.push_back(NSDeletedFileModel::JsonToObj(record).FileName);
      }
    }
    complete = state.text() == "complete";
  };
  bool complete = false;
  for (int round = 0; round < 2000 && !complete; ++round) {
    pollOnce(complete);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(complete);
  bool ignored = false;
  pollOnce(ignored);

  ASSERT_EQ(names.size(), 300u);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], "records-f" + std::to_string(i));
}

}  // namespace
