#pragma once
// Writes one found file into a new file: a deleted-file or formatted-scan record goes to
// the writer of its volume kind, a deep-scan record is copied from its device range.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "KeptVolume.h"
#include "RecoveryTypes.h"

class CDiskMappingPointer;
class NSDeepScanFileModel;
class NSDeletedFileModel;
class NSRecoverFileExFAT;
class NSRecoverFileFAT16;
class NSRecoverFileFAT32;
class NSRecoverFileNTFS;

class NSFileRecovery {
 public:
  NSFileRecovery();
  ~NSFileRecovery();
  NSFileRecovery(const NSFileRecovery&) = delete;
  NSFileRecovery& operator=(const NSFileRecovery&) = delete;

  // Dispatch on the volume kind (exact, case-sensitive): "exfat", "msdos" with
  // "MS-DOS (FAT32)" or any other type, "ntfs". Runs on the caller's thread; handler is
  // called exactly once, also for a kind without a writer ("[恢复失败] 找不到恢复相关信息").
  // Once `stop` is set the save ends with kRecoveryStopped, leaving nothing of the file. The
  // writer keeps its volume set up for the next file until ReleaseVolumes.
  void SaveDeleteFile(const NSDeletedFileModel& model, const std::string& savePath, const std::string& bsdName,
                      const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                      uint64_t scanMode, const RecoveryProgressHandler& handlerProgress,
                      const RecoveryEndHandler& handler, const std::atomic<bool>& stop);
  void SaveDeleteFile(const NSDeletedFileModel& model, const std::string& savePath, const std::string& bsdName,
                      const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                      uint64_t scanMode, const RecoveryProgressHandler& handlerProgress,
                      const RecoveryEndHandler& handler);

  // Copies the record's device range [Base + Offset, + FileSize) on the caller's thread, reading
  // only those bytes. The device stays open for the next file until ReleaseVolumes.
  void SaveDeepFile(const NSDeepScanFileModel& model, const std::string& savePath,
                    const RecoveryProgressHandler& handlerProgress, const RecoveryEndHandler& handler,
                    const std::atomic<bool>& stop);
  void SaveDeepFile(const NSDeepScanFileModel& model, const std::string& savePath,
                    const RecoveryProgressHandler& handlerProgress, const RecoveryEndHandler& handler);

  // Closes the volumes the writers kept for a run, and the device of the deep saves.
  void ReleaseVolumes();

  // Largest read of a save's copy: a found file is read in steps of this size, whatever the
  // window its scan used.
  static constexpr size_t kCopyReadBytes = size_t{1} << 20;

  // The copy itself: the device range [origin, origin + dataSize) of the reader, read in steps
  // of at most kCopyReadBytes straight into the new file.
  static void WriteFileData(CDiskMappingPointer& reader, int64_t origin, uint64_t dataSize, const std::string& savePath,
                            const std::atomic<bool>& stopSave, const RecoveryProgressHandler& handlerProgress,
                            const RecoveryEndHandler& handler);

  std::unique_ptr<NSRecoverFileFAT16> RecoverFileFAT16;
  std::unique_ptr<NSRecoverFileFAT32> RecoverFileFAT32;
  std::unique_ptr<NSRecoverFileExFAT> RecoverFileExFAT;
  std::unique_ptr<NSRecoverFileNTFS> RecoverFileNTFS;

 private:
  // The device the last deep save read, by its name.
  KeptVolume<CDiskMappingPointer> deepDevice_;
};
