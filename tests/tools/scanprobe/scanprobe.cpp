// scanprobe: a command-line client of the scan service over the real protocol.
//
//   scanprobe [--interval SECONDS] deleted|formatted BSD ROOTDIR KIND VOLTYPE
//   scanprobe [--interval SECONDS] deep PATH WINDOW STEP TYPES START END
//   scanprobe [--interval SECONDS] save-deleted RECORD TARGET BSD ROOTDIR KIND VOLTYPE MODE
//   scanprobe [--interval SECONDS] save-deep RECORD TARGET
//   scanprobe thumb-deleted|preview-deleted|data-deleted RECORD BSD ROOTDIR KIND VOLTYPE MODE OUT
//   scanprobe thumb-deep RECORD NAME OUT
//   scanprobe preview-deep|data-deep RECORD OUT
//
// A scan is polled as the application polls (progress, deep batch, deleted batch, state);
// every record text is printed on a line of its own, and the last line is
// "state: complete" followed by the failure text, if any. A save is polled through
// SaveFileHandler until it has finished; the last line is
// "save: total=<n> done=<n> finished=<0|1> failure=<text>".
// A file request asks once and writes what came back into OUT (image or data bytes, or the
// text); its one line is "reply: image=<n|nil> text=<n|nil>" or "reply: data=<n|nil>".
// Exit status 0 when the scan or save ended without a failure text, 1 otherwise, 2 for usage.

#include <json/reader.h>
#include <json/value.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"
#include "ScanProbePoll.h"
#include "SovrenDiskScanProtocol.h"

namespace {

constexpr auto kReplyLimit = std::chrono::seconds(60);

int Usage() {
  std::cerr << "usage: scanprobe [--interval SECONDS] deleted|formatted BSD ROOTDIR KIND VOLTYPE\n"
               "       scanprobe [--interval SECONDS] deep PATH WINDOW STEP TYPES START END\n"
               "       scanprobe [--interval SECONDS] save-deleted RECORD TARGET BSD ROOTDIR KIND VOLTYPE MODE\n"
               "       scanprobe [--interval SECONDS] save-deep RECORD TARGET\n"
               "       scanprobe thumb-deleted|preview-deleted|data-deleted RECORD BSD ROOTDIR KIND VOLTYPE MODE OUT\n"
               "       scanprobe thumb-deep RECORD NAME OUT\n"
               "       scanprobe preview-deep|data-deep RECORD OUT\n";
  return 2;
}

std::optional<uint64_t> ParseUnsigned(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0) return std::nullopt;
  return value;
}

// The record texts of a batch, one per element of its "FileList", written back in the record's own form.
template <class Record>
std::vector<std::string> RecordTexts(const std::string& batch) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  std::vector<std::string> texts;
  if (!reader->parse(batch.data(), batch.data() + batch.size(), &root, &errors) || !root.isObject()) {
    texts.push_back("unreadable batch: " + batch);
    return texts;
  }
  for (const Json::Value& element : root["FileList"]) texts.push_back(Record::JsonToObj(element).JsonData());
  return texts;
}

class ScanProbe {
 public:
  explicit ScanProbe(std::chrono::milliseconds interval)
      : connection_(std::make_shared<NSXPCConnection>(kSovrenDiskScanServiceName)),
        proxy_(connection_),
        interval_(interval) {
    connection_->setInterruptionHandler([this] { lost_ = true; });
    connection_->setInvalidationHandler([this] { lost_ = true; });
  }

  SovrenDiskScanProxy& proxy() { return proxy_; }

  // Polls until the state reports completion; prints records as they come.
  int pollScan() {
    while (true) {
      std::this_thread::sleep_for(interval_);
      ReplyRound round;
      bool complete = false;
      std::optional<std::string> failure;
      proxy_.ScanProgress(round.track([](int64_t, int64_t) {}));
      askBatches(round);
      proxy_.handlerScanState(round.track([&](bool done, std::optional<std::string> text) {
        complete = done;
        failure = std::move(text);
      }));
      if (!round.wait(kReplyLimit)) return report("state: no answer", 1);
      printBatches();
      if (lost_) return report("state: lost", 1);
      if (!complete) continue;

      // Records buffered just before completion are still to be fetched.
      ReplyRound last;
      askBatches(last);
      if (!last.wait(kReplyLimit)) return report("state: no answer", 1);
      printBatches();
      const bool failed = failure.has_value() && !failure->empty();
      return report(failed ? "state: complete " + *failure : std::string("state: complete"), failed ? 1 : 0);
    }
  }

  // Sends one file request (through `send`, given the reply) and waits for its answer.
  template <class Send>
  int askImage(const std::string& out, Send send) {
    ReplyRound round;
    std::optional<std::vector<uint8_t>> image;
    std::optional<std::string> text;
    bool answered = false;
    send(round.track([&](std::optional<std::vector<uint8_t>> i, std::optional<std::string> t) {
      image = std::move(i);
      text = std::move(t);
      answered = true;
    }));
    if (!round.wait(kReplyLimit) || !answered) return report("reply: none", 1);
    if (image) WriteOut(out, image->data(), image->size());
    if (text) WriteOut(out, text->data(), text->size());
    return report("reply: image=" + Count(image) + " text=" + Count(text), 0);
  }

  template <class Send>
  int askData(const std::string& out, Send send) {
    ReplyRound round;
    std::optional<std::vector<uint8_t>> data;
    bool answered = false;
    send(round.track([&](std::optional<std::vector<uint8_t>> d) {
      data = std::move(d);
      answered = true;
    }));
    if (!round.wait(kReplyLimit) || !answered) return report("reply: none", 1);
    if (data) WriteOut(out, data->data(), data->size());
    return report("reply: data=" + Count(data), 0);
  }

  // Polls the write state until it has finished.
  int pollSave() {
    while (true) {
      std::this_thread::sleep_for(interval_);
      ReplyRound round;
      uint64_t total = 0;
      uint64_t done = 0;
      bool finished = false;
      std::optional<std::string> failure;
      proxy_.SaveFileHandler(round.track([&](uint64_t t, uint64_t d, std::optional<std::string> text, bool f) {
        total = t;
        done = d;
        failure = std::move(text);
        finished = f;
      }));
      if (!round.wait(kReplyLimit)) return report("save: no answer", 1);
      if (lost_) return report("save: lost", 1);
      if (!finished) continue;
      const bool failed = failure.has_value() && !failure->empty();
      return report("save: total=" + std::to_string(total) + " done=" + std::to_string(done) +
                        " finished=1 failure=" + failure.value_or(""),
                    failed ? 1 : 0);
    }
  }

 private:
  void askBatches(ReplyRound& round) {
    proxy_.handlerScanDeepFile(round.track([this](std::string batch) {
      std::lock_guard lock(mutex_);
      deepTexts_ = RecordTexts<NSDeepScanFileModel>(batch);
    }));
    proxy_.handlerScanDeleteFile(round.track([this](std::string batch) {
      std::lock_guard lock(mutex_);
      deletedTexts_ = RecordTexts<NSDeletedFileModel>(batch);
    }));
  }

  void printBatches() {
    std::lock_guard lock(mutex_);
    for (const auto& text : deepTexts_) std::cout << text << '\n';
    for (const auto& text : deletedTexts_) std::cout << text << '\n';
    deepTexts_.clear();
    deletedTexts_.clear();
    std::cout.flush();
  }

  template <class Value>
  static std::string Count(const std::optional<Value>& value) {
    return value ? std::to_string(value->size()) : std::string("nil");
  }

  static void WriteOut(const std::string& path, const void* bytes, size_t length) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(length));
  }

  static int report(const std::string& line, int status) {
    std::cout << line << std::endl;
    return status;
  }

  std::shared_ptr<NSXPCConnection> connection_;
  SovrenDiskScanProxy proxy_;
  std::chrono::milliseconds interval_;
  std::atomic<bool> lost_{false};
  std::mutex mutex_;
  std::vector<std::string> deepTexts_;
  std::vector<std::string> deletedTexts_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto interval = std::chrono::milliseconds(200);
  if (args.size() >= 2 && args[0] == "--interval") {
    char* end = nullptr;
    const double seconds = std::strtod(args[1].c_str(), &end);
    if (end == args[1].c_str() || *end != '\0' || !(seconds >= 0.0 && seconds <= 60.0)) return Usage();
    interval = std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0));
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage();
  const std::string command = args[0];
  ScanProbe probe(interval);
  SovrenDiskScanProxy& proxy = probe.proxy();

  if ((command == "deleted" || command == "formatted") && args.size() == 5) {
    proxy.XPCTypeName("数据扫描服务", false);
    if (command == "deleted") {
      proxy.DeleteScan(args[1], args[2], args[3], args[4], std::string());
    } else {
      proxy.FormatScan(args[1], args[2], args[3], args[4], std::string());
    }
    return probe.pollScan();
  }
  if (command == "deep" && args.size() == 7) {
    const auto window = ParseUnsigned(args[2]);
    const auto step = ParseUnsigned(args[3]);
    const auto start = ParseUnsigned(args[5]);
    const auto end = ParseUnsigned(args[6]);
    if (!window || !step || !start || !end || *window > INT64_MAX || *step > INT64_MAX) return Usage();
    proxy.XPCTypeName("数据扫描服务", false);
    proxy.DeepScan(args[1], static_cast<int64_t>(*window), static_cast<int64_t>(*step), args[4], *start, uint64_t{0},
                   *end);
    return probe.pollScan();
  }
  if (command == "save-deleted" && args.size() == 8) {
    const auto mode = ParseUnsigned(args[7]);
    if (!mode) return Usage();
    proxy.XPCTypeName("数据恢复服务", false);
    proxy.SaveDeleteScanFile(args[1], args[2], args[3], args[4], args[5], args[6], *mode);
    return probe.pollSave();
  }
  if (command == "save-deep" && args.size() == 3) {
    proxy.XPCTypeName("数据恢复服务", false);
    proxy.SaveDeepScanFile(args[1], args[2]);
    return probe.pollSave();
  }
  const bool deletedFile = command == "thumb-deleted" || command == "preview-deleted" || command == "data-deleted";
  if (deletedFile && args.size() == 8) {
    const auto mode = ParseUnsigned(args[6]);
    if (!mode) return Usage();
    proxy.XPCTypeName(command == "thumb-deleted" ? "缩略图服务" : "文件预览服务", false);
    if (command == "data-deleted") {
      return probe.askData(args[7], [&](auto reply) {
        proxy.DeleteScanFileData(args[1], args[2], args[3], args[4], args[5], *mode, std::move(reply));
      });
    }
    return probe.askImage(args[7], [&](auto reply) {
      if (command == "thumb-deleted") {
        proxy.DeleteScanFileThumbnai(args[1], args[2], args[3], args[4], args[5], *mode, std::move(reply));
      } else {
        proxy.DeleteScanFilePreview(args[1], args[2], args[3], args[4], args[5], *mode, std::move(reply));
      }
    });
  }
  if (command == "thumb-deep" && args.size() == 4) {
    proxy.XPCTypeName("缩略图服务", false);
    return probe.askImage(args[3], [&](auto reply) { proxy.DeepScanFileThumbnai(args[1], args[2], std::move(reply)); });
  }
  if (command == "preview-deep" && args.size() == 3) {
    proxy.XPCTypeName("文件预览服务", false);
    return probe.askImage(args[2], [&](auto reply) { proxy.DeepScanFilePreview(args[1], std::move(reply)); });
  }
  if (command == "data-deep" && args.size() == 3) {
    proxy.XPCTypeName("文件预览服务", false);
    return probe.askData(args[2], [&](auto reply) { proxy.DeepScanFileData(args[1], std::move(reply)); });
  }
  return Usage();
}
