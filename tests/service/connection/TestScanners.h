#pragma once
// Scanners, a deep-scan engine and a recovery for tests, plugged into a connection
// object through the same registries as the real ones.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DeepScanEngine.h"
#include "FileRecoveryDispatch.h"
#include "NSScanDelegate.h"
#include "ScannerBase.h"
#include "ScannerRegistry.h"
#include "SovrenDiskScan.h"

// A gate that scanners wait at until the test opens it.
class TestGate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    wake_.notify_all();
  }
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void wait() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool open_ = false;
};

// Reports one record naming the scanner and the walk ("FAT32Scan.scan"), with the arguments
// it was given in Path ("bsd|scanPath|rootDir"), then completes.
template <const char* Name>
class NamingScanner : public ScannerBase {
 public:
  void scan(const std::string& bsdName, const std::string& scanPath, const std::string& rootDir) {
    report(".scan", bsdName + "|" + scanPath + "|" + rootDir);
  }
  void formattedScan(const std::string& bsdName, const std::string& rootDir) {
    report(".formattedScan", bsdName + "|" + rootDir);
  }

 protected:
  void report(const char* walk, const std::string& arguments) {
    NSDeletedFileModel record;
    record.FileName = std::string(Name) + walk;
    record.Path = arguments;
    delegate->ScanDeleteFileData(std::move(record));
    delegate->ScanComplete();
  }
};

// The formatted scan of this one takes the device name alone.
template <const char* Name>
class DeviceOnlyNamingScanner : public NamingScanner<Name> {
 public:
  void formattedScan(const std::string& bsdName) { this->report(".formattedScan", bsdName); }
};

inline constexpr char kNTFSScan[] = "NTFSScan";
inline constexpr char kEXFATScan[] = "EXFATScan";
inline constexpr char kFAT32Scan[] = "FAT32Scan";
inline constexpr char kFAT16Scan[] = "FAT16Scan";

// The four file-system scanners of the service, each standing in for the real one.
inline std::vector<ScannerRegistration> NamingScannerTable() {
  return {
      ScannerEntry<DeviceOnlyNamingScanner<kNTFSScan>>(kNTFSScan, "ntfs", AnyVolumeType),
      ScannerEntry<NamingScanner<kEXFATScan>>(kEXFATScan, "exfat", AnyVolumeType),
      ScannerEntry<NamingScanner<kFAT32Scan>>(kFAT32Scan, "msdos", IsFAT32VolumeType),
      ScannerEntry<NamingScanner<kFAT16Scan>>(kFAT16Scan, "msdos", IsOtherThanFAT32VolumeType),
  };
}

// Kind "script": the device name tells what to do. "records:N" reports N records named
// "f0".."f<N-1>" with progress i+1 of N, then completes; "gated:N" first waits at gate();
// "endless:N" reports its N records, then steps until it is stopped and completes.
class ScriptScanner : public ScannerBase {
 public:
  static TestGate& gate() {
    static TestGate* shared = new TestGate;
    return *shared;
  }

  void scan(const std::string& bsdName, const std::string&, const std::string&) { run(bsdName); }
  void formattedScan(const std::string& bsdName, const std::string&) { run(bsdName); }

 private:
  void run(const std::string& script) {
    const size_t colon = script.find(':');
    const std::string verb = script.substr(0, colon);
    const unsigned count =
        colon == std::string::npos ? 0u : static_cast<unsigned>(std::stoul(script.substr(colon + 1)));
    if (verb == "gated") gate().wait();
    for (unsigned i = 0; i < count; ++i) {
      NSDeletedFileModel record;
      record.FileName = verb + "-f" + std::to_string(i);
      record.FileSize = i;
      delegate->ScanDeleteFileData(std::move(record));
      delegate->ScanProgress(i + 1, count, std::string("/"));
    }
    if (verb == "endless") {
      while (!isStop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    delegate->ScanComplete();
  }
};

inline SovrenDiskScanParts ScriptParts() {
  SovrenDiskScanParts parts;
  parts.scanners = {ScannerEntry<ScriptScanner>("ScriptScan", "script", AnyVolumeType)};
  return parts;
}
