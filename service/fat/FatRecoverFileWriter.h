#pragma once
// One writer algorithm on the three FAT-family readers: previews read a found file's data,
// saves write it into a new file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FatRecoveryPlan.h"
#include "KeptVolume.h"
#include "NSRecoverFileWriter.h"

// SizeMask: which bits of the record's size the file system stores (FAT: 32, exFAT: 64).
// RunForLowFormattedCluster: a formatted-scan file starting below cluster 128 is read as a run.
template <class Volume, uint64_t SizeMask, bool RunForLowFormattedCluster>
class FatRecoverFileWriter : public NSRecoverFileWriter {
 public:
  using NSRecoverFileWriter::RecvoeryFile;
  // The whole file, or its first fileSize bytes when that is non-zero and below its size.
  std::optional<std::vector<uint8_t>> GetData(const NSDeletedFileModel& model, const std::string& bsdName,
                                              const std::string& rootDir, uint64_t scanModel, uint64_t fileSize) {
    return ReadFatFileData<Volume>(model, bsdName, rootDir, scanModel, fileSize, SizeMask, RunForLowFormattedCluster);
  }
  // The file's bytes at any offset, on the volume opened once; empty when they cannot be told.
  FileBytesAt BytesAt(const NSDeletedFileModel& model, const std::string& bsdName, const std::string& rootDir,
                      uint64_t scanModel) {
    return OpenFatFileBytesAt<Volume>(model, bsdName, rootDir, scanModel, SizeMask, RunForLowFormattedCluster);
  }
  void RecvoeryFile(const NSDeletedFileModel& model, const std::string& bsdName, const std::string& rootDir,
                    uint64_t scanModel, const std::string& savePath, const RecoveryProgressHandler& handlerProgress,
                    const RecoveryEndHandler& handler, const std::atomic<bool>& stop) override {
    if (bsdName.empty() || rootDir.empty()) return handler(kRecoveryNoInfo);
    Volume* volume = volume_.Open(bsdName, rootDir, [](const Volume& opened) { return opened.m_bOpened; });
    if (volume == nullptr) return handler(kRecoveryReadFailed);
    RecoverFatFile<Volume>(*volume, model, scanModel, savePath, handlerProgress, handler, stop, SizeMask,
                           RunForLowFormattedCluster);
  }
  void ReleaseVolume() override { volume_.Release(); }

 private:
  KeptVolume<Volume> volume_;
};
