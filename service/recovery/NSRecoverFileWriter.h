#pragma once
// The entry every recovery writer offers (FAT16, FAT32, exFAT, NTFS).
#include <atomic>
#include <cstdint>
#include <string>

#include "RecoveryTypes.h"

class NSDeletedFileModel;

class NSRecoverFileWriter {
 public:
  virtual ~NSRecoverFileWriter() = default;
  // Creates savePath exclusively, writes the file's bytes from the volume, reports
  // progress as it goes and calls handler once (nullopt: success). Runs on the caller's thread.
  // `stop` is looked at between reads: once set, the save ends with kRecoveryStopped and
  // nothing of the file is left.
  virtual void RecvoeryFile(const NSDeletedFileModel& model, const std::string& bsdName, const std::string& rootDir,
                            uint64_t scanModel, const std::string& savePath,
                            const RecoveryProgressHandler& handlerProgress, const RecoveryEndHandler& handler,
                            const std::atomic<bool>& stop) = 0;
  void RecvoeryFile(const NSDeletedFileModel& model, const std::string& bsdName, const std::string& rootDir,
                    uint64_t scanModel, const std::string& savePath, const RecoveryProgressHandler& handlerProgress,
                    const RecoveryEndHandler& handler) {
    const std::atomic<bool> never{false};
    RecvoeryFile(model, bsdName, rootDir, scanModel, savePath, handlerProgress, handler, never);
  }
  // Lets go of the volume kept set up for the next file of a run.
  virtual void ReleaseVolume() {}
};
