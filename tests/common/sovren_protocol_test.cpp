/*
 * Sends disk-scan requests through a proxy, a connection and a listener on a socket, and checks
 * that each reaches the method of the same name with its arguments and reply intact. The delegate
 * wraps one recording object in a dispatcher; that object writes the request down as text and
 * answers with fixed values, which a probe on the calling side turns into text again. Comparing
 * the two texts with a table row covers both directions. Further tests pin the operation numbers
 * and hand malformed argument lists straight to a dispatcher, without a connection.
 */
#include "NSXPCListener.h"
#include "RecoveryFailure.h"
#include "SovrenDiskScanProtocol.h"
#include "XPCTestSupport.h"

#include <gtest/gtest.h>


namespace {

// The overloads keep types apart in the text: a signed 5 is "5", an unsigned one "5u". Values need
// their exact type here: a string literal would pick the bool overload, since pointer to bool is a
// standard conversion, and a plain int would be ambiguous.
std::string describe(const std::string& text) { return text; }
std::string describe(bool value) { return value ? "YES" : "NO"; }
std::string describe(int64_t value) { return std::to_string(value); }
std::string describe(uint64_t value) { return std::to_string(value) + "u"; }
std::string describe(const std::optional<std::string>& text) { return text ? *text : "nil"; }
// Absent data gives nil and empty data gives <>, so the two cannot be mixed up on the way. The
// bytes 1 and 2 give <1;2;>.
std::string describe(const std::optional<std::vector<uint8_t>>& data) {
  if (!data) return "nil";
  std::string out = "<";
  for (uint8_t byte : *data) out += std::to_string(byte) + ";";
  return out + ">";
}

// The fold over the comma operator runs from left to right, so values appear in argument order. A
// bar goes in once the text has something in it: empty data followed by an empty text gives "<>|",
// and no values at all give an empty text.
template <class... Values>
std::string join(const Values&... values) {
  std::string out;
  ((out += (out.empty() ? "" : "|") + describe(values)), ...);
  return out;
}

// Records every request it gets and answers with values that tell the requests apart.
class RecordingDiskScan final : public SovrenDiskScanProtocol {
 public:
  // Returns a copy made under the lock, because requests arrive while the test thread is polling.
  // Just the latest request is kept.
  std::string last() {
    std::lock_guard lock(mutex_);
    return last_;
  }

  void XPCTypeName(const std::string& roleName, bool isSaveLog) override { record("XPCTypeName", roleName, isSaveLog); }
  // Has the same parameter list as FormatScan, so only the recorded name shows a request that went
  // to the wrong one of the two.
  void DeleteScan(const std::string& bsdName, const std::string& rootDir, const std::string& kind,
                  const std::string& volumeType, const std::string& scanFileType) override {
    record("DeleteScan", bsdName, rootDir, kind, volumeType, scanFileType);
  }
  // Two signed block sizes are followed by three unsigned points; the u suffix in the record shows
  // which is which.
  void DeepScan(const std::string& bsdName, int64_t readBlockSize, int64_t scanBlockSize, const std::string& scanFileType,
                uint64_t startPoint, uint64_t offsetPoint, uint64_t endPoint) override {
    record("DeepScan", bsdName, readBlockSize, scanBlockSize, scanFileType, startPoint, offsetPoint, endPoint);
  }
  void FormatScan(const std::string& bsdName, const std::string& rootDir, const std::string& kind,
                  const std::string& volumeType, const std::string& scanFileType) override {
    record("FormatScan", bsdName, rootDir, kind, volumeType, scanFileType);
  }
  void ScanStop() override { record("ScanStop"); }
  void ScanPause() override { record("ScanPause"); }
  void ResumeScan() override { record("ResumeScan"); }
  // The negative first value checks that the sign survives the trip back.
  void ScanProgress(SovrenProgressReply reply) override {
    record("ScanProgress");
    reply(-5, 20000);
  }
  void handlerScanState(SovrenScanStateReply reply) override {
    record("handlerScanState");
    reply(true, "无法访问磁盘");
  }
  void handlerScanDeleteFile(SovrenBatchReply reply) override {
    record("handlerScanDeleteFile");
    reply("{\"FileList\":[]}");
  }
  // Drops the reply without calling it. The caller must learn of this too, and the table expects
  // "released" for it.
  void handlerScanDeepFile(SovrenBatchReply) override { record("handlerScanDeepFile"); }
  void DeleteScanFileThumbnai(const std::string& record, const std::string& bsdName, const std::string& rootDir,
                              const std::string& kind, const std::string& volumeType, uint64_t scanMode,
                              SovrenImageReply handler) override {
    // The parameter named record hides the method of that name, so the call has to go through
    // this.
    this->record("DeleteScanFileThumbnai", record, bsdName, rootDir, kind, volumeType, scanMode);
    handler(std::vector<uint8_t>{1, 2}, std::nullopt);
  }
  // Answers with no data and a text, the reverse of DeleteScanFileThumbnai, so each half of the
  // reply is seen both present and absent.
  void DeepScanFileThumbnai(const std::string& record, const std::string& fileName, SovrenImageReply handler) override {
    this->record("DeepScanFileThumbnai", record, fileName);
    handler(std::nullopt, "text");
  }
  void DeleteScanFilePreview(const std::string& record, const std::string& bsdName, const std::string& rootDir,
                             const std::string& kind, const std::string& volumeType, uint64_t scanMode,
                             SovrenImageReply handler) override {
    this->record("DeleteScanFilePreview", record, bsdName, rootDir, kind, volumeType, scanMode);
    // Both halves are present but empty, and must not arrive as nil.
    handler(std::vector<uint8_t>{}, "");
  }
  void DeleteScanFileData(const std::string& record, const std::string& bsdName, const std::string& rootDir,
                          const std::string& kind, const std::string& volumeType, uint64_t scanMode,
                          SovrenDataReply handler) override {
    this->record("DeleteScanFileData", record, bsdName, rootDir, kind, volumeType, scanMode);
    handler(std::vector<uint8_t>{9});
  }
  void DeepScanFilePreview(const std::string& record, SovrenImageReply handler) override {
    this->record("DeepScanFilePreview", record);
    handler(std::nullopt, std::nullopt);
  }
  void DeepScanFileData(const std::string& record, SovrenDataReply handler) override {
    this->record("DeepScanFileData", record);
    handler(std::nullopt);
  }
  void SaveDeleteScanFile(const std::string& record, const std::string& savePath, const std::string& bsdName,
                          const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                          uint64_t scanMode) override {
    this->record("SaveDeleteScanFile", record, savePath, bsdName, rootDir, kind, volumeType, scanMode);
  }
  void SaveDeepScanFile(const std::string& record, const std::string& savePath) override {
    this->record("SaveDeepScanFile", record, savePath);
  }
  // The two numbers differ so that a swap would show, and the last value is false where the other
  // save replies give true.
  void SaveFileHandler(SovrenSaveStateReply reply) override {
    record("SaveFileHandler");
    reply(10, 4, std::nullopt, false);
  }
  void SaveDeleteScanFileWithEnd(const std::string& record, const std::string& savePath, const std::string& bsdName,
                                 const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                                 uint64_t scanMode, SovrenSaveStateReply reply) override {
    this->record("SaveDeleteScanFileWithEnd", record, savePath, bsdName, rootDir, kind, volumeType, scanMode);
    reply(7, 7, std::nullopt, true);
  }
  void SaveDeepScanFileWithEnd(const std::string& record, const std::string& savePath,
                               SovrenSaveStateReply reply) override {
    this->record("SaveDeepScanFileWithEnd", record, savePath);
    reply(9, 3, "[恢复失败] 停止保存", true);
  }
  void SaveStop() override { record("SaveStop"); }
  void ScanDiskSilence(SovrenSilenceReply reply) override {
    record("ScanDiskSilence");
    reply(20001);
  }
  void SaveOwner(uint64_t uid, uint64_t gid) override { record("SaveOwner", uid, gid); }
  void SaveDeleteScanFileFor(const std::string& record, const std::string& savePath, const std::string& bsdName,
                             const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                             uint64_t scanMode, uint64_t uid, uint64_t gid, SovrenSaveStateReply reply) override {
    this->record("SaveDeleteScanFileFor", record, savePath, bsdName, rootDir, kind, volumeType, scanMode, uid, gid);
    // The reply is tested before use, so a request that comes without a callback is still
    // recorded.
    if (reply) reply(5, 5, std::nullopt, true);
  }
  void SaveDeepScanFileFor(const std::string& record, const std::string& savePath, uint64_t uid, uint64_t gid,
                           SovrenSaveStateReply reply) override {
    this->record("SaveDeepScanFileFor", record, savePath, uid, gid);
    if (reply) reply(6, 6, std::nullopt, true);
  }
  // Answers 7 where ScanDiskSilence answers 20001, so the two replies cannot be taken for each
  // other.
  void DeviceSilence(const std::string& bsdName, SovrenSilenceReply reply) override {
    record("DeviceSilence", bsdName);
    reply(7);
  }
  void SaveDeleteScanFileInFolder(const std::string& record, const std::string& savePath, const std::string& bsdName,
                                  const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                                  uint64_t scanMode, uint64_t uid, uint64_t gid, uint64_t folderDevice,
                                  uint64_t folderInode, SovrenSaveStateReply reply) override {
    this->record("SaveDeleteScanFileInFolder", record, savePath, bsdName, rootDir, kind, volumeType, scanMode, uid, gid,
                 folderDevice, folderInode);
    if (reply) reply(8, 8, std::nullopt, true);
  }
  void SaveDeepScanFileInFolder(const std::string& record, const std::string& savePath, uint64_t uid, uint64_t gid,
                                uint64_t folderDevice, uint64_t folderInode, SovrenSaveStateReply reply) override {
    this->record("SaveDeepScanFileInFolder", record, savePath, uid, gid, folderDevice, folderInode);
    // Sends the shared constant, while the table spells the text out, so a change to its wording
    // fails the test.
    if (reply) reply(9, 8, kRecoveryFolderReplaced, true);
  }

 private:
  // Builds the text Name(a|b|c) that the table rows are compared with. The methods above call this
  // before they reply, so once a callback has run its request is already on record.
  template <class... Values>
  void record(const std::string& name, const Values&... values) {
    std::lock_guard lock(mutex_);
    last_ = name + "(" + join(values...) + ")";
  }
  std::mutex mutex_;
  // Empty until the first request arrives; the dispatcher test relies on that to show that no
  // method was reached.
  std::string last_;
};

// Gives each accepted connection its own dispatcher around one shared object, so the test finds
// the request there whichever connection carried it.
class RecordingDelegate : public NSXPCListenerDelegate {
 public:
  bool shouldAcceptNewConnection(NSXPCConnection& connection) override {
    connection.setExportedObject(std::make_shared<SovrenDiskScanDispatcher>(object));
    return true;
  }
  std::shared_ptr<RecordingDiskScan> object = std::make_shared<RecordingDiskScan>();
};

struct RequestCase {
  const char* name;
  // Makes one call on the proxy. The probe is used just by requests that take a callback.
  std::function<void(SovrenDiskScanProxy&, ReplyProbe&)> send;
  std::string request;  // as the service recorded it
  std::string reply;    // as the callback saw it; "released" or "none" (no callback)
};

// Makes a callback that stores its arguments as one text in the probe. The types are spelled out
// by the caller and select the describe overloads, so they decide whether a number shows as 5 or
// 5u.
template <class... Values>
std::function<void(Values...)> describing(ReplyProbe& probe) {
  return probe.callback<Values...>([](Values&... values) { return join(values...); });
}

using Data = std::optional<std::vector<uint8_t>>;
using Text = std::optional<std::string>;

// Each row gives the call, the request text and the reply text. Arguments next to each other
// mostly differ in value, so an exchange of two of them changes the recorded text.
std::vector<RequestCase> requestCases() {
  return {
      {"XPCTypeName", [](SovrenDiskScanProxy& p, ReplyProbe&) { p.XPCTypeName("数据恢复服务", true); },
       "XPCTypeName(数据恢复服务|YES)", "none"},
      {"DeleteScan",
       [](SovrenDiskScanProxy& p, ReplyProbe&) { p.DeleteScan("sdb1", "/media/u/V", "msdos", "MS-DOS (FAT32)", "A,B"); },
       "DeleteScan(sdb1|/media/u/V|msdos|MS-DOS (FAT32)|A,B)", "none"},
      {"DeepScan",
       [](SovrenDiskScanProxy& p, ReplyProbe&) {
         // -1 and the largest uint64_t would change their text if either were carried with the
         // wrong signedness.
         p.DeepScan("sdb", int64_t{-1}, int64_t{512}, "FILE_TYPE_COMMON", uint64_t{1}, uint64_t{2}, ~uint64_t{0});
       },
       "DeepScan(sdb|-1|512|FILE_TYPE_COMMON|1u|2u|18446744073709551615u)", "none"},
      {"FormatScan", [](SovrenDiskScanProxy& p, ReplyProbe&) { p.FormatScan("sdc1", "/m", "ntfs", "NTFS", ""); },
       "FormatScan(sdc1|/m|ntfs|NTFS|)", "none"},
      {"ScanStop", [](SovrenDiskScanProxy& p, ReplyProbe&) { p.ScanStop(); }, "ScanStop()", "none"},
      {"ScanPause", [](SovrenDiskScanProxy& p, ReplyProbe&) { p.ScanPause(); }, "ScanPause()", "none"},
      {"ResumeScan", [](SovrenDiskScanProxy& p, ReplyProbe&) { p.ResumeScan(); }, "ResumeScan()", "none"},
      {"ScanProgress", [](SovrenDiskScanProxy& p, ReplyProbe& r) { p.ScanProgress(describing<int64_t, int64_t>(r)); },
       "ScanProgress()", "-5|20000"},
      {"handlerScanState",
       [](SovrenDiskScanProxy& p, ReplyProbe& r) { p.handlerScanState(describing<bool, Text>(r)); },
       "handlerScanState()", "YES|无法访问磁盘"},
      {"handlerScanDeleteFile",
       [](SovrenDiskScanProxy& p, ReplyProbe& r) { p.handlerScanDeleteFile(describing<std::string>(r)); },
       "handlerScanDeleteFile()", "{\"FileList\":[]}"},
      {"handlerScanDeepFile",
       [](SovrenDiskScanProxy& p, ReplyProbe& r) { p.handlerScanDeepFile(describing<std::string>(r)); },
       "handlerScanDeepFile()", "released"},
      {"DeleteScanFileThumbnai",
       [](SovrenDiskScanProxy& p, ReplyProbe& r) {
         p.DeleteScanFileThumbnai("{}", "sdb1", "/m", "exfat", "ExFAT", uint64_t{2}, describing<Data, Text>(r));
       },
       "DeleteScanFileThumbnai({}|sdb1|/m|exfat|ExFAT|2u)", "<1;2;>|nil"},
      {"DeepScanFileThumbnai",
       [](SovrenDiskScanProxy& p, ReplyProbe& r) { p.DeepScanFileThumbnai("{}", "a.jpg", describing<Data, Text>(r)); },
       "DeepScanFileThumbnai({}|a.jpg)", "nil|text"},
      {"DeleteScanFilePreview",
       [](SovrenDiskScanProxy& p, ReplyProbe& r) {
         // Expects "<>|": the empty data, the bar, and then the empty text.
         p.DeleteScanFilePreview("{}", "sdb1", "/m", "ntfs", "NTFS", uint64_t{1}, describing<Data, Text>(r));
       },
       "DeleteScanFilePreview({}|sdb1|/m|ntfs|NTFS|1u)", "<>|"},
      {"DeleteScanFileData",
       [](SovrenDiskScanProxy& p, ReplyProbe& r) {
         p.DeleteScanFileData("{}", "sdb1", "/m", "msdos", "MS-DOS (FAT16)", uint64_t{6}, describing<Data>(r));
       },
       "DeleteScanFileData({}|sdb1|/m|msdos|MS-DOS (FAT16)|6u)", "<9;>"},
      {"DeepScanFilePreview",
       [](SovrenDiskScanProxy& p, ReplyProbe& r) { p.DeepScanFilePreview("{\"Base\":\"0\"}", describing<Data, Text>(r)); },
       "DeepScanFilePreview({\"Base\":\"0\"})", "nil|nil"},
      {"DeepScanFileData",
       [](SovrenDiskScanProxy& p, ReplyProbe& r) { p.DeepScanFileData("{}", describing<Data>(r)); },
       "DeepScanFileData({})", "nil"},
      {"SaveDeleteScanFile",
       [](SovrenDiskScanProxy& p, ReplyProbe&) {
         p.SaveDeleteScanFile("{}", "/out/a.txt", "sdb1", "/m", "exfat", "ExFAT", uint64_t{1});
       },
       "SaveDeleteScanFile({}|/out/a.txt|sdb1|/m|exfat|ExFAT|1u)", "none"},
      {"SaveDeepScanFile", [](SovrenDiskScanProxy& p, ReplyProbe&) { p.SaveDeepScanFile("{}", "/out/b.jpg"); },
       "SaveDeepScanFile({}|/out/b.jpg)", "none"},
      {"SaveFileHandler",
       [](SovrenDiskScanProxy& p, ReplyProbe& r) { p.SaveFileHandler(describing<uint64_t, uint64_t, Text, bool>(r)); },
       "SaveFileHandler()", "10u|4u|nil|NO"},
      {"SaveDeleteScanFileWithEnd",
       [](SovrenDiskScanProxy& p, ReplyProbe& r) {
         p.SaveDeleteScanFileWithEnd("{}", "/out/d.txt", "sdb1", "/m", "ntfs", "NTFS", uint64_t{1},
                                     describing<uint64_t, uint64_t, Text, bool>(r));
       },
       "SaveDeleteScanFileWithEnd({}|/out/d.txt|sdb1|/m|ntfs|NTFS|1u)", "7u|7u|nil|YES"},
      {"SaveDeepScanFileWithEnd",
       [](SovrenDiskScanProxy& p, ReplyProbe& r) {
         p.SaveDeepScanFileWithEnd("{}", "/out/e.jpg", describing<uint64_t, uint64_t, Text, bool>(r));
       },
       "SaveDeepScanFileWithEnd({}|/out/e.jpg)", "9u|3u|[恢复失败] 停止保存|YES"},
      {"SaveStop", [](SovrenDiskScanProxy& p, ReplyProbe&) { p.SaveStop(); }, "SaveStop()", "none"},
      {"ScanDiskSilence", [](SovrenDiskScanProxy& p, ReplyProbe& r) { p.ScanDiskSilence(describing<uint64_t>(r)); },
       "ScanDiskSilence()", "20001u"},
      {"SaveDeleteScanFileFor",
       [](SovrenDiskScanProxy& p, ReplyProbe& r) {
         // User 1000 and group 100 differ, so an exchange of the two would show in the record.
         p.SaveDeleteScanFileFor("{}", "/out/f.txt", "sdb1", "/m", "ntfs", "NTFS", uint64_t{1}, uint64_t{1000},
                                 uint64_t{100}, describing<uint64_t, uint64_t, Text, bool>(r));
       },
       "SaveDeleteScanFileFor({}|/out/f.txt|sdb1|/m|ntfs|NTFS|1u|1000u|100u)", "5u|5u|nil|YES"},
      {"SaveDeepScanFileFor",
       [](SovrenDiskScanProxy& p, ReplyProbe& r) {
         // Zero is a value like any other here and must arrive as 0u.
         p.SaveDeepScanFileFor("{}", "/out/g.jpg", uint64_t{0}, uint64_t{0},
                               describing<uint64_t, uint64_t, Text, bool>(r));
       },
       "SaveDeepScanFileFor({}|/out/g.jpg|0u|0u)", "6u|6u|nil|YES"},
      {"DeviceSilence", [](SovrenDiskScanProxy& p, ReplyProbe& r) { p.DeviceSilence("sdb1", describing<uint64_t>(r)); },
       "DeviceSilence(sdb1)", "7u"},
      {"SaveDeleteScanFileInFolder",
       [](SovrenDiskScanProxy& p, ReplyProbe& r) {
         // The last number, 2^40 = 1099511627776, does not fit in 32 bits; cut down to them it
         // would arrive as 0.
         p.SaveDeleteScanFileInFolder("{}", "/out/h.txt", "sdb1", "/m", "ntfs", "NTFS", uint64_t{1}, uint64_t{1000},
                                      uint64_t{100}, uint64_t{2049}, uint64_t{1} << 40,
                                      describing<uint64_t, uint64_t, Text, bool>(r));
       },
       "SaveDeleteScanFileInFolder({}|/out/h.txt|sdb1|/m|ntfs|NTFS|1u|1000u|100u|2049u|1099511627776u)",
       "8u|8u|nil|YES"},
      {"SaveDeepScanFileInFolder",
       [](SovrenDiskScanProxy& p, ReplyProbe& r) {
         // 66 for the device and 77 for the inode show that the two keep their order.
         p.SaveDeepScanFileInFolder("{}", "/out/i.jpg", uint64_t{0}, uint64_t{0}, uint64_t{66}, uint64_t{77},
                                    describing<uint64_t, uint64_t, Text, bool>(r));
       },
       "SaveDeepScanFileInFolder({}|/out/i.jpg|0u|0u|66u|77u)", "9u|8u|[恢复失败] 目标文件夹已被移动或替换|YES"},
  };
}

// Gives each test its own runtime directory, listener and thread, so no recorded request is left
// over from the test before.
class SovrenProtocolRoundTrip : public testing::TestWithParam<RequestCase> {
 protected:
  // The listener's socket file is named after this and the connection is opened by it, so both
  // sides must use the same constant.
  static constexpr const char* kName = "test.mirendale.ProtocolRoundTrip";

  // The delegate is set before resume() so that it is in place for the first connection. resume()
  // runs on a thread of its own, leaving the test thread free to send.
  void SetUp() override {
    listener_ = std::make_unique<NSXPCListener>(runtime_.path() + "/" + kName + ".sock");
    listener_->setDelegate(delegate_);
    thread_ = std::thread([this] { listener_->resume(); });
  }
  // invalidate() has to come before join(), which otherwise waits for a resume() that nothing has
  // ended. Leaving the join out would terminate the program when the joinable std::thread is
  // destroyed.
  void TearDown() override {
    listener_->invalidate();
    thread_.join();
  }

  // Declared first and therefore destroyed last, after the listener whose socket path lies under
  // it.
  TemporaryRuntime runtime_;
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
  std::unique_ptr<NSXPCListener> listener_;
  std::thread thread_;
};

TEST_P(SovrenProtocolRoundTrip, ReachesTheSameNamedMethodAndReturnsItsReply) {
  const RequestCase& request = GetParam();
  SovrenDiskScanProxy proxy(std::make_shared<NSXPCConnection>(kName));
  ReplyProbe probe;
  request.send(proxy, probe);
  // Polls, because a request without a reply gives the sender no sign that it has arrived. On
  // failure the message shows what was recorded instead.
  EXPECT_TRUE(waitFor([&] { return delegate_->object->last() == request.request; })) << delegate_->object->last();
  // No callback was made for these rows, so there is nothing for the probe to wait for.
  if (request.reply == "none") return;
  // The probe must have finished before called() and text() are read; otherwise a late reply could
  // be taken for a released one.
  ASSERT_TRUE(probe.finish());
  EXPECT_EQ(probe.called() ? probe.text() : "released", request.reply);
}

// The row name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Requests, SovrenProtocolRoundTrip, testing::ValuesIn(requestCases()),
                         [](const testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

// Requests are only ever added at the end: a number on the wire keeps its meaning.
TEST(SovrenProtocol, ListsTheRequestsInOrder) {
  // Adding a request at the end changes this count and none of the numbers below. One slotted in
  // just before ScanDiskSilence would move that from 24 to 25 and fail here.
  EXPECT_EQ(kSovrenDiskScanOperationCount, 30u);
  EXPECT_EQ(static_cast<uint32_t>(SovrenDiskScanOperation::XPCTypeName), 1u);
  EXPECT_EQ(static_cast<uint32_t>(SovrenDiskScanOperation::SaveFileHandler), 20u);
  EXPECT_EQ(static_cast<uint32_t>(SovrenDiskScanOperation::SaveStop), 23u);
  EXPECT_EQ(static_cast<uint32_t>(SovrenDiskScanOperation::ScanDiskSilence), 24u);
  EXPECT_EQ(static_cast<uint32_t>(SovrenDiskScanOperation::SaveOwner), 25u);
  EXPECT_EQ(static_cast<uint32_t>(SovrenDiskScanOperation::SaveDeleteScanFileFor), 26u);
  EXPECT_EQ(static_cast<uint32_t>(SovrenDiskScanOperation::SaveDeepScanFileFor), 27u);
  EXPECT_EQ(static_cast<uint32_t>(SovrenDiskScanOperation::DeviceSilence), 28u);
  EXPECT_EQ(static_cast<uint32_t>(SovrenDiskScanOperation::SaveDeleteScanFileInFolder), 29u);
  EXPECT_EQ(static_cast<uint32_t>(SovrenDiskScanOperation::SaveDeepScanFileInFolder), 30u);
}

struct BadRequest {
  const char* name;
  // The raw number as it would come off the wire, so it can also hold values that belong to no
  // request.
  uint32_t index;
  std::vector<XPCValue> arguments;
};

class SovrenDispatcherRefuses : public testing::TestWithParam<BadRequest> {};

// Calls the dispatcher directly with an empty reply. A refusal means two things: handleRequest
// returns false, and the object has seen no call, not even one with some of the arguments.
TEST_P(SovrenDispatcherRefuses, MalformedRequest) {
  auto object = std::make_shared<RecordingDiskScan>();
  SovrenDiskScanDispatcher dispatcher(object);
  // GetParam() gives a const reference, so the list is copied before it can be moved into the
  // call.
  std::vector<XPCValue> arguments = GetParam().arguments;
  EXPECT_FALSE(dispatcher.handleRequest(GetParam().index, std::move(arguments), NSXPCReply()));
  EXPECT_EQ(object->last(), "");
}

// Operations start at 1, so 0 names none. XPCTypeName is number 1 and takes a text and a bool:
// leaving out the bool is refused, and so is an int64_t 1 in its place, with no conversion tried.
// The seven-value row fits DeepScan except for the sixth value, where a signed 0 stands for the
// unsigned offsetPoint; the type alone decides, though 0 would fit either. An XPCText without a
// text is nil and does not pass for an empty one.
INSTANTIATE_TEST_SUITE_P(
    Requests, SovrenDispatcherRefuses,
    testing::Values(BadRequest{"IndexZero", 0, {}}, BadRequest{"IndexPastTheEnd", 21, {}},
                    BadRequest{"MissingArgument", 1, {XPCText{"role"}}},
                    BadRequest{"ExtraArgument", 5, {true}},
                    BadRequest{"WrongType", 1, {XPCText{"role"}, int64_t{1}}},
                    BadRequest{"NilWhereATextIsRequired", 19, {XPCText{}, XPCText{"/out"}}},
                    BadRequest{"SignedWhereUnsignedIsRequired", 3,
                               {XPCText{"sdb"}, int64_t{1}, int64_t{1}, XPCText{""}, uint64_t{0}, int64_t{0}, uint64_t{0}}}),
    [](const testing::TestParamInfo<BadRequest>& info) { return std::string(info.param.name); });

}  // namespace
