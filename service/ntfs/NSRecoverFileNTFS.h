#pragma once
// Writes the contents of a file found by the NTFS scans into a new file, or hands them back
// in memory. The file is known by its MFT record number only; its data is the unnamed $DATA
// stream, read through its data runs. A read opens the volume afresh; a save keeps it set up for
// the next file of its run.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileBytesAt.h"
#include "KeptVolume.h"
#include "NSDeletedFileModel.h"
#include "NSRecoverFileWriter.h"

class CNTFSVolume;

class NSRecoverFileNTFS : public NSRecoverFileWriter {
 public:
  NSRecoverFileNTFS();
  ~NSRecoverFileNTFS() override;
  using NSRecoverFileWriter::RecvoeryFile;
  static constexpr size_t kChunkBytes = 65536;

  // Record `index` raw, read as if the MFT were contiguous from its start.
  std::unique_ptr<uint8_t[]> ReadFileRecordNTFS(const CNTFSVolume& volume, uint64_t index) const;

  // The file's contents: the first `fileSize` bytes when it is not 0, else all of them.
  // nullopt when the record, its stream or a read fails.
  std::optional<std::vector<uint8_t>> GetData(const NSDeletedFileModel& record, const std::string& bsdName,
                                              const std::string& rootDir, uint64_t fileSize) const;

  // The file's bytes at any offset, through its data runs (or from its record, for resident data),
  // on the volume opened once; empty when the record or its stream cannot be read.
  FileBytesAt BytesAt(const NSDeletedFileModel& record, const std::string& bsdName, const std::string& rootDir) const;

  // Writes the file into a new file at `savePath` (created exclusively, 0666 before umask,
  // never through a symbolic link), 64 KiB at a time; `handler` gets nullopt or one of the
  // texts of RecoveryTypes.h. `scanMode` is not used.
  void RecvoeryFile(const NSDeletedFileModel& record, const std::string& bsdName, const std::string& rootDir,
                    uint64_t scanMode, const std::string& savePath, const RecoveryProgressHandler& handlerProgress,
                    const RecoveryEndHandler& handler, const std::atomic<bool>& stop) override;
  void ReleaseVolume() override;

 private:
  KeptVolume<CNTFSVolume> volume_;
};
