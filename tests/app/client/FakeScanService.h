#pragma once
// An in-test scan service: a SovrenDiskScanProtocol object served through an NSXPCListener at the
// socket a client of "qorv.com.MirendaleDiskScan" looks for. The scan is scripted by the test.

#include "NSDeepScanFileModel.h"
#include "NSXPCListener.h"
#include "RecoveryFailure.h"
#include "ResultBatch.h"
#include "ScanServiceConnection.h"
#include "SovrenDiskScanProtocol.h"
#include "XPCRuntime.h"
#include "XPCTestSupport.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

// State shared by every connection, so that a restarted listener goes on with the same scan.
struct FakeScanState {
  std::mutex mutex;
  std::vector<std::string> deletedRecords;
  std::vector<std::string> deepRecords;
  int64_t done = 0, total = 100;
  uint64_t diskSilenceMs = 0;  // what ScanDiskSilence answers
  bool complete = false;
  std::optional<std::string> errorText;
  // Records buffered between the answers to the file requests and to the state request that
  // reports completion.
  std::vector<std::string> bufferedAtCompletion;
  std::vector<std::string> requests;  // "DeleteScan", "DeepScan:<offset>:<read>:<scan>", "ScanStop", ...
  // Save state.
  uint64_t saveTotal = 0, saveDone = 0;
  std::optional<std::string> saveError;
  bool saveFinished = false;
  int saveSteps = 3;  // polls that see the write under way before it ends
  // With holdSaveState the save-state polls get no answer until the test answers them.
  bool holdSaveState = false;
  int saveStatePolls = 0;
  std::vector<SovrenSaveStateReply> heldSaveStates;
  // Answers to previews, thumbnails and file data; with holdFileRequests the requests get no
  // answer and stay pending until the connection goes, or until the test calls their held reply
  // (which answers with what the state holds then).
  std::optional<std::vector<uint8_t>> fileData;
  std::optional<std::string> fileText;
  bool holdFileRequests = false;
  std::vector<std::function<void()>> heldReplies;
  std::vector<std::string> fileRequests;    // "<request> <bsd name or file name> <mode>"
  std::vector<int> fileRequestConnections;  // for each file request, the number of its connection
  int connections = 0;                      // accepted so far
  // A service that hangs: the scan's polls get no answer, and stay pending, and no further
  // connection is greeted.
  bool silent = false;
};

class FakeScanObject final : public SovrenDiskScanProtocol {
 public:
  // `connection`: the number of the connection it serves, from 1.
  FakeScanObject(std::shared_ptr<FakeScanState> state, int connection)
      : s_(std::move(state)), connection_(connection) {}
  void XPCTypeName(const std::string&, bool) override {}
  void DeleteScan(const std::string&, const std::string&, const std::string&, const std::string&,
                  const std::string&) override {
    log("DeleteScan");
  }
  void FormatScan(const std::string&, const std::string&, const std::string&, const std::string&,
                  const std::string&) override {
    log("FormatScan");
  }
  void DeepScan(const std::string&, int64_t read, int64_t scan, const std::string&, uint64_t, uint64_t offset,
                uint64_t) override {
    std::lock_guard lock(s_->mutex);
    s_->done = static_cast<int64_t>(offset);
    s_->requests.push_back("DeepScan:" + std::to_string(offset) + ":" + std::to_string(read) + ":" +
                           std::to_string(scan));
  }
  void ScanStop() override { log("ScanStop"); }
  void ScanPause() override { log("ScanPause"); }
  void ResumeScan() override { log("ResumeScan"); }
  void ScanProgress(SovrenProgressReply reply) override {
    std::lock_guard lock(s_->mutex);
    if (held(reply)) return;
    reply(s_->done, s_->total);
  }
  void handlerScanState(SovrenScanStateReply reply) override {
    bool complete;
    std::optional<std::string> text;
    {
      std::lock_guard lock(s_->mutex);
      if (held(reply)) return;
      complete = s_->complete;
      text = s_->errorText;
      if (complete) {
        for (auto& record : s_->bufferedAtCompletion) s_->deletedRecords.push_back(record);
        s_->bufferedAtCompletion.clear();
      }
    }
    reply(complete, text);
  }
  void handlerScanDeleteFile(SovrenBatchReply reply) override { take(s_->deletedRecords, std::move(reply)); }
  void handlerScanDeepFile(SovrenBatchReply reply) override { take(s_->deepRecords, std::move(reply)); }
  void DeleteScanFileThumbnai(const std::string&, const std::string& bsdName, const std::string&, const std::string&,
                              const std::string&, uint64_t mode, SovrenImageReply reply) override {
    answerImage("DeleteScanFileThumbnai " + bsdName + " " + std::to_string(mode), std::move(reply));
  }
  void DeepScanFileThumbnai(const std::string&, const std::string& fileName, SovrenImageReply reply) override {
    answerImage("DeepScanFileThumbnai " + fileName, std::move(reply));
  }
  void DeleteScanFilePreview(const std::string&, const std::string& bsdName, const std::string&, const std::string&,
                             const std::string&, uint64_t mode, SovrenImageReply reply) override {
    answerImage("DeleteScanFilePreview " + bsdName + " " + std::to_string(mode), std::move(reply));
  }
  void DeleteScanFileData(const std::string&, const std::string& bsdName, const std::string&, const std::string&,
                          const std::string&, uint64_t mode, SovrenDataReply reply) override {
    answerData("DeleteScanFileData " + bsdName + " " + std::to_string(mode), std::move(reply));
  }
  void DeepScanFilePreview(const std::string&, SovrenImageReply reply) override {
    answerImage("DeepScanFilePreview", std::move(reply));
  }
  void DeepScanFileData(const std::string&, SovrenDataReply reply) override {
    answerData("DeepScanFileData", std::move(reply));
  }
  void SaveDeleteScanFile(const std::string& record, const std::string& path, const std::string&, const std::string&,
                          const std::string&, const std::string&, uint64_t) override {
    // Writes the record text itself, at once, as a writer on the connection's queue would.
    std::ofstream(path, std::ios::binary) << record;
    std::lock_guard lock(s_->mutex);
    s_->requests.push_back("SaveDeleteScanFile");
    s_->saveTotal = s_->saveDone = record.size();
    s_->saveError.reset();
    s_->saveFinished = true;
  }
  void SaveDeepScanFile(const std::string& record, const std::string& path) override {
    // Copies the carved range of the record's "VolumeName" file in steps, one per poll.
    NSDeepScanFileModel model = NSDeepScanFileModel::JsonToObj(record);
    std::ifstream source(model.VolumeName, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    uint64_t start = model.Base + model.Offset;
    std::lock_guard lock(s_->mutex);
    s_->requests.push_back("SaveDeepScanFile");
    s_->saveTotal = model.FileSize;
    s_->saveDone = 0;
    s_->saveError.reset();
    s_->saveFinished = false;
    pendingPath_ = path;
    pendingBytes_.clear();
    if (start <= bytes.size() && model.FileSize <= bytes.size() - start)
      pendingBytes_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                           bytes.begin() + static_cast<std::ptrdiff_t>(start + model.FileSize));
    stepsLeft_ = s_->saveSteps;
  }
  // Saves with their end told: written at once, as a writer on the connection's queue would.
  void SaveDeleteScanFileWithEnd(const std::string& record, const std::string& path, const std::string&,
                                 const std::string&, const std::string&, const std::string&, uint64_t,
                                 SovrenSaveStateReply reply) override {
    std::ofstream(path, std::ios::binary) << record;
    log("SaveDeleteScanFileWithEnd");
    reply(record.size(), record.size(), std::nullopt, true);
  }
  void SaveDeepScanFileWithEnd(const std::string&, const std::string&, SovrenSaveStateReply reply) override {
    log("SaveDeepScanFileWithEnd");
    reply(0, 0, std::string(kRecoveryReadFailed), true);
  }
  void SaveStop() override { log("SaveStop"); }
  void ScanDiskSilence(SovrenSilenceReply reply) override {
    std::lock_guard lock(s_->mutex);
    if (held(reply)) return;
    reply(s_->diskSilenceMs);
  }
  void DeviceSilence(const std::string&, SovrenSilenceReply reply) override { ScanDiskSilence(std::move(reply)); }
  void SaveOwner(uint64_t, uint64_t) override { log("SaveOwner"); }
  // A save with its owner: as the save without one it stands for (a reply: its end told).
  void SaveDeleteScanFileFor(const std::string& record, const std::string& path, const std::string& bsdName,
                             const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                             uint64_t scanMode, uint64_t, uint64_t, SovrenSaveStateReply reply) override {
    if (reply)
      SaveDeleteScanFileWithEnd(record, path, bsdName, rootDir, kind, volumeType, scanMode, std::move(reply));
    else
      SaveDeleteScanFile(record, path, bsdName, rootDir, kind, volumeType, scanMode);
  }
  void SaveDeepScanFileFor(const std::string& record, const std::string& path, uint64_t, uint64_t,
                           SovrenSaveStateReply reply) override {
    if (reply)
      SaveDeepScanFileWithEnd(record, path, std::move(reply));
    else
      SaveDeepScanFile(record, path);
  }
  // A save with its folder: noted as such ("InFolder"), then as the save with its owner (the fake
  // writes no files to compare).
  void SaveDeleteScanFileInFolder(const std::string& record, const std::string& path, const std::string& bsdName,
                                  const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                                  uint64_t scanMode, uint64_t uid, uint64_t gid, uint64_t, uint64_t,
                                  SovrenSaveStateReply reply) override {
    log("InFolder");
    SaveDeleteScanFileFor(record, path, bsdName, rootDir, kind, volumeType, scanMode, uid, gid, std::move(reply));
  }
  void SaveDeepScanFileInFolder(const std::string& record, const std::string& path, uint64_t uid, uint64_t gid,
                                uint64_t, uint64_t, SovrenSaveStateReply reply) override {
    log("InFolder");
    SaveDeepScanFileFor(record, path, uid, gid, std::move(reply));
  }
  void SaveFileHandler(SovrenSaveStateReply reply) override {
    uint64_t total, done;
    std::optional<std::string> error;
    bool finished;
    {
      std::lock_guard lock(s_->mutex);
      ++s_->saveStatePolls;
      if (s_->holdSaveState) {
        s_->heldSaveStates.push_back(std::move(reply));
        return;
      }
      if (!s_->saveFinished && !pendingPath_.empty()) {
        if (stepsLeft_-- <= 0) {
          std::ofstream(pendingPath_, std::ios::binary)
              .write(pendingBytes_.data(), static_cast<std::streamsize>(pendingBytes_.size()));
          s_->saveDone = s_->saveTotal;
          s_->saveFinished = true;
          pendingPath_.clear();
        } else {
          s_->saveDone = s_->saveTotal / static_cast<uint64_t>(stepsLeft_ + 2);
        }
      }
      total = s_->saveTotal;
      done = s_->saveDone;
      error = s_->saveError;
      finished = s_->saveFinished;
    }
    reply(total, done, error, finished);
  }

 private:
  void answerImage(const std::string& request, SovrenImageReply reply) {
    answer(request, [reply](std::optional<std::vector<uint8_t>> data, std::optional<std::string> text) {
      reply(std::move(data), std::move(text));
    });
  }
  void answerData(const std::string& request, SovrenDataReply reply) {
    answer(request,
           [reply](std::optional<std::vector<uint8_t>> data, std::optional<std::string>) { reply(std::move(data)); });
  }
  // Logs the request, then answers with the scripted data and text, or holds the reply.
  template <class Reply>
  void answer(const std::string& request, Reply reply) {
    std::unique_lock lock(s_->mutex);
    s_->fileRequests.push_back(request);
    s_->fileRequestConnections.push_back(connection_);
    if (s_->holdFileRequests) {
      s_->heldReplies.push_back([reply, weak = std::weak_ptr<FakeScanState>(s_)] {
        std::optional<std::vector<uint8_t>> data;
        std::optional<std::string> text;
        if (auto s = weak.lock()) {
          std::lock_guard lock(s->mutex);
          data = s->fileData;
          text = s->fileText;
        }
        reply(std::move(data), std::move(text));
      });
      return;
    }
    auto data = s_->fileData;
    auto text = s_->fileText;
    lock.unlock();
    reply(std::move(data), std::move(text));
  }
  // Keeps the reply unanswered while the service is silent (the state's mutex held).
  template <class Reply>
  bool held(const Reply& reply) {
    if (s_->silent) s_->heldReplies.push_back([reply] {});
    return s_->silent;
  }
  void log(const std::string& request) {
    std::lock_guard lock(s_->mutex);
    s_->requests.push_back(request);
  }
  void take(std::vector<std::string>& buffer, SovrenBatchReply reply) {
    std::vector<std::string> taken;
    {
      std::lock_guard lock(s_->mutex);
      if (held(reply)) return;
      taken.swap(buffer);
    }
    if (taken.empty()) return;  // no reply at all
    reply(BuildResultBatch(taken));
  }

  std::shared_ptr<FakeScanState> s_;
  int connection_;
  std::string pendingPath_;
  std::vector<char> pendingBytes_;
  int stepsLeft_ = 0;
};

class FakeScanDelegate final : public NSXPCListenerDelegate {
 public:
  explicit FakeScanDelegate(std::shared_ptr<FakeScanState> state) : state_(std::move(state)) {}
  bool shouldAcceptNewConnection(NSXPCConnection& connection) override {
    int number = 0;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->silent && state_->connections > 0) return false;
      number = ++state_->connections;
    }
    connection.setExportedObject(
        std::make_shared<SovrenDiskScanDispatcher>(std::make_shared<FakeScanObject>(state_, number)));
    return true;
  }

 private:
  std::shared_ptr<FakeScanState> state_;
};

// Serves the fake at the runtime folder's socket for the service name; Restart() drops every
// connection the way a crashed service does, and goes on listening.
class FakeScanService {
 public:
  explicit FakeScanService(const TemporaryRuntime& runtime) : runtime_(runtime) {
    // No service executable to fall back on: a client that finds no listener fails.
    SetTestEnvironment("MIRENDALE_LIBEXEC_DIR", runtime.path().c_str());
    Listen();
  }
  ~FakeScanService() { Close(); }
  void Restart() {
    auto old = std::move(listener_);
    auto oldThread = std::move(thread_);
    Listen();
    old->invalidate();
    oldThread.join();
  }
  void Close() {
    if (!listener_) return;
    listener_->invalidate();
    thread_.join();
    listener_.reset();
  }
  std::shared_ptr<FakeScanState> state = std::make_shared<FakeScanState>();

 private:
  void Listen() {
    listener_ = std::make_unique<NSXPCListener>(xpcServiceSocketPath(runtime_.path(), ScanServiceName()));
    listener_->setDelegate(std::make_shared<FakeScanDelegate>(state));
    thread_ = std::thread([listener = listener_.get()] { listener->resume(); });
  }
  const TemporaryRuntime& runtime_;
  std::unique_ptr<NSXPCListener> listener_;
  std::thread thread_;
};
