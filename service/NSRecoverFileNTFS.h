#pragma once
// Writes the contents of a file found by the NTFS scans into a new file, or hands them back
// in memory. The file is known by its MFT record number only; its data is the unnamed $DATA
// stream, read through its data runs. Stateless: every call opens the volume afresh.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NSDeletedFileModel.h"

class CNTFSVolume;

inline constexpr const char* kRecoverFailNoInfo = "[恢复失败] 找不到恢复相关信息";
inline constexpr const char* kRecoverFailOpen = "[恢复失败] 文件打开失败";
inline constexpr const char* kRecoverFailRead = "[恢复失败] 数据读取失败";

class NSRecoverFileNTFS {
 public:
  // (total bytes, bytes written so far)
  using ProgressHandler = std::function<void(uint64_t total, uint64_t done)>;
  // nullopt on success, else one of the failure texts above; called exactly once.
  using EndHandler = std::function<void(const std::optional<std::string>& failure)>;

  static constexpr size_t kChunkBytes = 65536;

  // Record `index` raw, read as if the MFT were contiguous from its start.
  std::unique_ptr<uint8_t[]> ReadFileRecordNTFS(const CNTFSVolume& volume, uint64_t index) const;

  // The file's contents: the first `fileSize` bytes when it is not 0, else all of them.
  // nullopt when the record, its stream or a read fails.
  std::optional<std::vector<uint8_t>> GetData(const std::optional<NSDeletedFileModel>& record,
                                              const std::string& bsdName, const std::string& rootDir,
                                              uint64_t fileSize) const;

  // Writes the file into a new file at `savePath` (created exclusively, 0666 before umask,
  // never through a symbolic link), 64 KiB at a time. `scanMode` is not used.
  void RecvoeryFile(const std::optional<NSDeletedFileModel>& record, const std::string& bsdName,
                    const std::string& rootDir, uint64_t scanMode, const std::string& savePath,
                    const ProgressHandler& handlerProgress, const EndHandler& handler) const;
};
