#pragma once
// Writing one found file into a new file (requests 18 and 19), as the connection
// object uses it. The recovery class (NSFileRecovery) is plugged in through
// FileRecoveryEntry<Recovery>(); BuiltInFileRecovery() (FileRecoveryTable.cpp)
// names the one built into the service.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"
#include "RecoveryTypes.h"

class FileRecoveryDispatch {
 public:
  virtual ~FileRecoveryDispatch() = default;
  // To the writer of the volume kind, on the caller's thread; `handler` is called once, last.
  virtual void SaveDeleteFile(const NSDeletedFileModel& model, const std::string& savePath, const std::string& bsdName,
                              const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                              uint64_t scanMode, const RecoveryProgressHandler& handlerProgress,
                              const RecoveryEndHandler& handler) = 0;
  // Starts the copy of a carved file in the background and returns at once.
  virtual void SaveDeepFile(const NSDeepScanFileModel& model, const std::string& savePath,
                            const RecoveryProgressHandler& handlerProgress, const RecoveryEndHandler& handler) = 0;
};

// Made on first use by each connection object; empty when no recovery is built in.
using FileRecoveryFactory = std::function<std::unique_ptr<FileRecoveryDispatch>()>;

template <class Recovery>
class FileRecoveryAdapter final : public FileRecoveryDispatch {
 public:
  void SaveDeleteFile(const NSDeletedFileModel& model, const std::string& savePath, const std::string& bsdName,
                      const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                      uint64_t scanMode, const RecoveryProgressHandler& handlerProgress,
                      const RecoveryEndHandler& handler) override {
    recovery_.SaveDeleteFile(model, savePath, bsdName, rootDir, kind, volumeType, scanMode, handlerProgress, handler);
  }
  void SaveDeepFile(const NSDeepScanFileModel& model, const std::string& savePath,
                    const RecoveryProgressHandler& handlerProgress, const RecoveryEndHandler& handler) override {
    recovery_.SaveDeepFile(model, savePath, handlerProgress, handler);
  }

 private:
  Recovery recovery_;
};

template <class Recovery>
FileRecoveryFactory FileRecoveryEntry() {
  return []() -> std::unique_ptr<FileRecoveryDispatch> { return std::make_unique<FileRecoveryAdapter<Recovery>>(); };
}

// The recovery built into the service; empty while there is none (a save then ends at
// once with "[恢复失败] 找不到恢复相关信息").
FileRecoveryFactory BuiltInFileRecovery();
