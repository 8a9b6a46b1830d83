#pragma once
// The entry every recovery writer offers (FAT16, FAT32, exFAT, NTFS).
#include <cstdint>
#include <string>

#include "RecoveryTypes.h"

class NSDeletedFileModel;

class NSRecoverFileWriter {
 public:
  virtual ~NSRecoverFileWriter() = default;
  // Creates savePath exclusively, writes the file's bytes from the volume, reports
  // progress as it goes and calls handler once (nullopt: success). Runs on the caller's thread.
  virtual void RecvoeryFile(const NSDeletedFileModel& model, const std::string& bsdName, const std::string& rootDir,
                            uint64_t scanModel, const std::string& savePath,
                            const RecoveryProgressHandler& handlerProgress, const RecoveryEndHandler& handler) = 0;
};
