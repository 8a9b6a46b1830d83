// A connection object behind a listener in this process, polled over the IPC layer as the
// application polls it: every record of a scan arrives once, in order; every save asked for is
// answered, and those of a connection that has closed are no longer written.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FileRecoveryDispatch.h"
#include "NSFileRecovery.h"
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

// ---- Saves

// The service's own deep-file writer, whose first save after Arm() stops at its first progress
// report, its target already made, until the test releases it or the save's stop flag is set: the
// line behind it stays as it is for as long as the test needs.
class FirstSaveHeld {
 public:
  struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool holding = false;
    bool released = false;
    bool endedByStop = false;
  };
  static Hold& hold() {
    static auto* shared = new Hold;
    return *shared;
  }
  static void Arm() {
    std::lock_guard lock(hold().mutex);
    hold().armed = true;
    hold().holding = hold().released = hold().endedByStop = false;
  }
  static void Release() {
    std::lock_guard lock(hold().mutex);
    hold().released = true;
    hold().changed.notify_all();
  }
  static bool Holding() {
    std::lock_guard lock(hold().mutex);
    return hold().holding;
  }
  static bool EndedByStop() {
    std::lock_guard lock(hold().mutex);
    return hold().endedByStop;
  }

  void SaveDeleteFile(const NSDeletedFileModel& model, const std::string& savePath, const std::string& bsdName,
                      const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                      uint64_t scanMode, const RecoveryProgressHandler& progress, const RecoveryEndHandler& end,
                      const std::atomic<bool>& stop) {
    recovery_.SaveDeleteFile(model, savePath, bsdName, rootDir, kind, volumeType, scanMode, progress, end, stop);
  }
  void SaveDeepFile(const NSDeepScanFileModel& model, const std::string& savePath,
                    const RecoveryProgressHandler& progress, const RecoveryEndHandler& end,
                    const std::atomic<bool>& stop) {
    auto held = [&stop, progress](uint64_t total, uint64_t done) {
      {
        std::unique_lock lock(hold().mutex);
        if (hold().armed) {
          hold().armed = false;
          hold().holding = true;
          hold().changed.notify_all();
          // The stop flag is looked at as a writer looks at it, between steps. Bounded, so a
          // service that never stops it still ends the test.
          const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (!hold().released && !stop && std::chrono::steady_clock::now() < limit)
            hold().changed.wait_for(lock, std::chrono::milliseconds(5));
          hold().endedByStop = stop && !hold().released;
          hold().holding = false;
        }
      }
      if (progress) progress(total, done);
    };
    recovery_.SaveDeepFile(model, savePath, held, end, stop);
  }

 private:
  NSFileRecovery recovery_;
};

std::string Pattern(size_t bytes) {
  std::string text(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>(i * 13 + i / 509);
  return text;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A listener whose connection objects save with FirstSaveHeld from an image in a device folder of
// their own.
class SavesOverIpc : public testing::Test {
 protected:
  static constexpr const char* kDevice = "disk.img";
  static constexpr size_t kImageBytes = size_t{4} << 20;

  void SetUp() override {
    char pattern[] = "/tmp/mirendale-saves-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    ::setenv("MIRENDALE_DEVICE_DIR", folder_.c_str(), 1);
    image_ = Pattern(kImageBytes);
    std::ofstream(folder_ + "/" + kDevice, std::ios::binary) << image_;
    out_ = folder_ + "/out";
    std::filesystem::create_directories(out_);
    FirstSaveHeld::Arm();
    listener_ = std::make_unique<NSXPCListener>(runtime_.path() + "/" + kName + ".sock");
    listener_->setDelegate(std::make_shared<ServiceDelegate>([this] {
      SovrenDiskScanParts parts;
      parts.makeFileRecovery = FileRecoveryEntry<FirstSaveHeld>();
      auto object = SovrenDiskScan::Create(parts);
      std::lock_guard lock(mutex_);
      objects_.push_back(object);
      return object;
    }));
    thread_ = std::thread([this] { listener_->resume(); });
  }
  void TearDown() override {
    FirstSaveHeld::Release();
    listener_->invalidate();
    thread_.join();
    // Whatever a failed case left running ends before its folder goes.
    waitFor([&] { return AllObjectsEnded(); }, std::chrono::seconds(60));
    ::unsetenv("MIRENDALE_DEVICE_DIR");
    std::filesystem::remove_all(folder_);
  }

  // The record of the file [offset, offset + bytes) of the image.
  std::string Record(uint64_t offset, uint64_t bytes) const {
    NSDeepScanFileModel record;
    record.VolumeName = kDevice;
    record.Offset = offset;
    record.FileSize = bytes;
    record.ReadBlockSize = 65536;
    record.ScanBlockSize = 512;
    return record.JsonData();
  }
  bool AllObjectsEnded() {
    std::lock_guard lock(mutex_);
    for (const auto& object : objects_)
      if (!object.expired()) return false;
    return true;
  }
  std::vector<std::string> FilesMade() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  static constexpr const char* kName = "test.mirendale.ConnectionSaves";
  TemporaryRuntime runtime_;
  std::string folder_, out_, image_;
  std::unique_ptr<NSXPCListener> listener_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::weak_ptr<SovrenDiskScan>> objects_;
};

// 400 saves asked at once on one connection while the first is being written: the line takes
// what it holds, and each save beyond it is answered at once with the failure that says why;
// those in line are written whole. No save goes unanswered.
TEST_F(SavesOverIpc, EverySaveIsAnsweredThoseBeyondTheLineWithTheReason) {
  constexpr int kSaves = 400;
  constexpr uint64_t kFileBytes = 4096;
  SovrenDiskScanProxy proxy(std::make_shared<NSXPCConnection>(kName));
  std::mutex mutex;
  std::map<int, std::vector<std::string>> ends;  // every end told for each save
  auto count = [&](const std::optional<std::string>& failure) {
    std::lock_guard lock(mutex);
    int matching = 0;
    for (const auto& [index, told] : ends)
      for (const std::string& text : told) matching += text == failure.value_or("saved");
    return matching;
  };
  for (int i = 0; i < kSaves; ++i) {
    proxy.SaveDeepScanFileWithEnd(Record(i * kFileBytes, kFileBytes), out_ + "/f" + std::to_string(i) + ".bin",
                                  [&, i](uint64_t, uint64_t, std::optional<std::string> failure, bool finished) {
                                    std::lock_guard lock(mutex);
                                    ends[i].push_back(finished ? failure.value_or("saved") : "unfinished");
                                  });
  }
  const size_t inLine = SaveWorker::kMostWaiting;
  const int refused = kSaves - static_cast<int>(inLine);
  // The refusals come while the first save is still held: none waits for the line to move.
  const bool refusedAtOnce = waitFor([&] { return count(kRecoveryLineFull) == refused; }, std::chrono::seconds(20));
  EXPECT_TRUE(waitFor([] { return FirstSaveHeld::Holding(); }, std::chrono::seconds(20)));
  FirstSaveHeld::Release();
  ASSERT_TRUE(refusedAtOnce) << count(kRecoveryLineFull) << " refusals told";
  ASSERT_TRUE(waitFor([&] { return count(std::nullopt) == static_cast<int>(inLine); }, std::chrono::seconds(60)));
  std::lock_guard lock(mutex);
  ASSERT_EQ(ends.size(), static_cast<size_t>(kSaves));
  for (int i = 0; i < kSaves; ++i) {
    const std::string expected = i < static_cast<int>(inLine) ? "saved" : kRecoveryLineFull;
    EXPECT_EQ(ends[i], std::vector<std::string>{expected}) << "save " << i;
    const std::string path = out_ + "/f" + std::to_string(i) + ".bin";
    if (i < static_cast<int>(inLine)) {
      EXPECT_EQ(ReadAll(path), image_.substr(i * kFileBytes, kFileBytes)) << path;
    } else {
      EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
  }
}

// 200 saves of 1 MiB asked on a connection that then closes while the first is being written:
// the one being written is stopped (or finishes whole), those waiting are never written, and
// nothing partial is left.
TEST_F(SavesOverIpc, AClosedConnectionsSavesAreNotWrittenAfterTheClose) {
  constexpr int kSaves = 200;
  constexpr uint64_t kFileBytes = uint64_t{1} << 20;
  {
    SovrenDiskScanProxy proxy(std::make_shared<NSXPCConnection>(kName));
    for (int i = 0; i < kSaves; ++i)
      proxy.SaveDeepScanFileWithEnd(Record((i % 3) * kFileBytes, kFileBytes),
                                    out_ + "/f" + std::to_string(i) + ".bin",
                                    [](uint64_t, uint64_t, std::optional<std::string>, bool) {});
    ASSERT_TRUE(waitFor([] { return FirstSaveHeld::Holding(); }, std::chrono::seconds(20)));
  }
  // The connection is closed; its object ends once no save of it runs or waits.
  ASSERT_TRUE(waitFor([&] { return AllObjectsEnded(); }, std::chrono::seconds(30)));
  EXPECT_TRUE(FirstSaveHeld::EndedByStop());
  const std::vector<std::string> files = FilesMade();
  // The first save may have finished whole before the stop reached it; nothing else is there.
  EXPECT_TRUE(files.empty() || files == std::vector<std::string>{"f0.bin"}) << files.size() << " entries";
  if (!files.empty()) {
    EXPECT_EQ(ReadAll(out_ + "/f0.bin"), image_.substr(0, kFileBytes));
  }
}

}  // namespace
