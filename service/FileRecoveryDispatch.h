#pragma once
// Writing one found file into a new file (requests 18 and 19), as the connection
// object uses it. The recovery class (NSFileRecovery) is plugged in through
// FileRecoveryEntry<Recovery>(); BuiltInFileRecovery() (FileRecoveryTable.cpp)
// names the one built into the service.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"
#include "RecoveryTypes.h"

// Both saves may end on another thread after they return; `handler` is called once, last. Once
// `stop` is set a save ends with kRecoveryStopped, nothing of its file left (`stop` lives until
// the handler is called).
class FileRecoveryDispatch {
 public:
  virtual ~FileRecoveryDispatch() = default;
  // To the writer of the volume kind.
  virtual void SaveDeleteFile(const NSDeletedFileModel& model, const std::string& savePath, const std::string& bsdName,
                              const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                              uint64_t scanMode, const RecoveryProgressHandler& handlerProgress,
                              const RecoveryEndHandler& handler, const std::atomic<bool>& stop) = 0;
  // The copy of a carved file.
  virtual void SaveDeepFile(const NSDeepScanFileModel& model, const std::string& savePath,
                            const RecoveryProgressHandler& handlerProgress, const RecoveryEndHandler& handler,
                            const std::atomic<bool>& stop) = 0;
  // The run of saves has paused: volumes kept set up for its next file are let go.
  virtual void ReleaseVolumes() {}
};

// Made on first use by each connection object; empty when no recovery is built in.
using FileRecoveryFactory = std::function<std::unique_ptr<FileRecoveryDispatch>()>;

template <class Recovery>
class FileRecoveryAdapter final : public FileRecoveryDispatch {
 public:
  // A recovery that takes no stop flag or keeps no volumes (a test's) is plugged in as it is.
  void SaveDeleteFile(const NSDeletedFileModel& model, const std::string& savePath, const std::string& bsdName,
                      const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                      uint64_t scanMode, const RecoveryProgressHandler& handlerProgress,
                      const RecoveryEndHandler& handler, const std::atomic<bool>& stop) override {
    if constexpr (requires {
                    recovery_.SaveDeleteFile(model, savePath, bsdName, rootDir, kind, volumeType, scanMode,
                                             handlerProgress, handler, stop);
                  })
      recovery_.SaveDeleteFile(model, savePath, bsdName, rootDir, kind, volumeType, scanMode, handlerProgress, handler,
                               stop);
    else
      recovery_.SaveDeleteFile(model, savePath, bsdName, rootDir, kind, volumeType, scanMode, handlerProgress, handler);
  }
  void SaveDeepFile(const NSDeepScanFileModel& model, const std::string& savePath,
                    const RecoveryProgressHandler& handlerProgress, const RecoveryEndHandler& handler,
                    const std::atomic<bool>& stop) override {
    if constexpr (requires { recovery_.SaveDeepFile(model, savePath, handlerProgress, handler, stop); })
      recovery_.SaveDeepFile(model, savePath, handlerProgress, handler, stop);
    else
      recovery_.SaveDeepFile(model, savePath, handlerProgress, handler);
  }
  void ReleaseVolumes() override {
    if constexpr (requires { recovery_.ReleaseVolumes(); }) recovery_.ReleaseVolumes();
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
