#pragma once
// The object exported to one connection: it starts scans on a thread of their
// own, buffers what the scanners report until the client polls for it, keeps
// progress and completion, and writes found files into new files.
//
// Threads: requests run one after another on the connection's queue; each scan
// runs on its own thread and reports through NSScanDelegate. Each scan thread
// holds the object alive. A stop request ends the running scan, whatever its
// kind, at its next step; a new scan request stops the running one and starts
// when it has ended, so a scanner never serves two walks at once. What an
// earlier scan reports after a new scan was requested is dropped.
//
// Saves run one after another on the object's save worker (SaveWorker), each
// holding the object until it has ended.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DeepScanEngine.h"
#include "FileRecoveryDispatch.h"
#include "NSDeepScanFileModel.h"
#include "NSDeletedFileModel.h"
#include "NSFilePreview.h"
#include "NSFilePreviewFormat.h"
#include "NSScanDelegate.h"
#include "SaveFolder.h"
#include "SaveWorker.h"
#include "UserFileRights.h"
#include "ScannerRegistry.h"
#include "SovrenDiskScanProtocol.h"

// What a connection object scans and writes with.
struct SovrenDiskScanParts {
  std::vector<ScannerRegistration> scanners;
  DeepScanEngineFactory makeDeepScan;    // empty: deep scans fail at once
  FileRecoveryFactory makeFileRecovery;  // empty: saves fail at once
  std::function<void()> loadKext;        // before every deep scan; may be empty
  // Bytes of records each list holds before its scanner waits for a poll. Large enough that a
  // whole volume's listing polled every 0.2 s seldom waits; small enough that the service's
  // memory does not grow with the disk.
  size_t recordBudgetBytes = size_t{48} << 20;

  // The scanners, engine and recovery built into the service, and the shared NSKextManager.
  static SovrenDiskScanParts BuiltIn();
};

class SovrenDiskScan final : public SovrenDiskScanProtocol,
                             public NSScanDelegate,
                             public std::enable_shared_from_this<SovrenDiskScan> {
 public:
  // Always owned by a shared_ptr: scan threads and background saves hold it too.
  static std::shared_ptr<SovrenDiskScan> Create(SovrenDiskScanParts parts = SovrenDiskScanParts::BuiltIn());
  ~SovrenDiskScan() override;
  SovrenDiskScan(const SovrenDiskScan&) = delete;
  SovrenDiskScan& operator=(const SovrenDiskScan&) = delete;

  // One save on the save worker's thread, with the writers of this object.
  using SaveWork = std::function<void(FileRecoveryDispatch& recovery, const std::atomic<bool>& stop,
                                      const RecoveryProgressHandler& progress, const RecoveryEndHandler& end)>;

  // SovrenDiskScanProtocol
  void XPCTypeName(const std::string& roleName, bool isSaveLog) override;
  void DeleteScan(const std::string& bsdName, const std::string& rootDir, const std::string& kind,
                  const std::string& volumeType, const std::string& scanFileType) override;
  void DeepScan(const std::string& bsdName, int64_t readBlockSize, int64_t scanBlockSize,
                const std::string& scanFileType, uint64_t startPoint, uint64_t offsetPoint, uint64_t endPoint) override;
  void FormatScan(const std::string& bsdName, const std::string& rootDir, const std::string& kind,
                  const std::string& volumeType, const std::string& scanFileType) override;
  void ScanStop() override;
  void ScanPause() override;
  void ResumeScan() override;
  void ScanProgress(SovrenProgressReply reply) override;
  void handlerScanState(SovrenScanStateReply reply) override;
  void handlerScanDeleteFile(SovrenBatchReply reply) override;
  void handlerScanDeepFile(SovrenBatchReply reply) override;
  void DeleteScanFileThumbnai(const std::string& record, const std::string& bsdName, const std::string& rootDir,
                              const std::string& kind, const std::string& volumeType, uint64_t scanMode,
                              SovrenImageReply handler) override;
  void DeepScanFileThumbnai(const std::string& record, const std::string& fileName, SovrenImageReply handler) override;
  void DeleteScanFilePreview(const std::string& record, const std::string& bsdName, const std::string& rootDir,
                             const std::string& kind, const std::string& volumeType, uint64_t scanMode,
                             SovrenImageReply handler) override;
  void DeleteScanFileData(const std::string& record, const std::string& bsdName, const std::string& rootDir,
                          const std::string& kind, const std::string& volumeType, uint64_t scanMode,
                          SovrenDataReply handler) override;
  void DeepScanFilePreview(const std::string& record, SovrenImageReply handler) override;
  void DeepScanFileData(const std::string& record, SovrenDataReply handler) override;
  // The saves that name no folder, down to the ...For ones, are older clients' (the protocol's
  // comment): the application names the folder of every save (...InFolder).
  void SaveDeleteScanFile(const std::string& record, const std::string& savePath, const std::string& bsdName,
                          const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                          uint64_t scanMode) override;
  void SaveDeepScanFile(const std::string& record, const std::string& savePath) override;
  void SaveFileHandler(SovrenSaveStateReply reply) override;
  void SaveDeleteScanFileWithEnd(const std::string& record, const std::string& savePath, const std::string& bsdName,
                                 const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                                 uint64_t scanMode, SovrenSaveStateReply reply) override;
  void SaveDeepScanFileWithEnd(const std::string& record, const std::string& savePath,
                               SovrenSaveStateReply reply) override;
  void SaveStop() override;
  void ScanDiskSilence(SovrenSilenceReply reply) override;
  void DeviceSilence(const std::string& bsdName, SovrenSilenceReply reply) override;
  // Taken only from a peer that is root: the listener accepts peers of the service's own user
  // alone, so a service not run by root hears only from its own user.
  void SaveOwner(uint64_t uid, uint64_t gid) override;
  // The owner comes with the save, as SaveOwner would name it; ids that name nobody refuse the save.
  void SaveDeleteScanFileFor(const std::string& record, const std::string& savePath, const std::string& bsdName,
                             const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                             uint64_t scanMode, uint64_t uid, uint64_t gid, SovrenSaveStateReply reply) override;
  void SaveDeepScanFileFor(const std::string& record, const std::string& savePath, uint64_t uid, uint64_t gid,
                           SovrenSaveStateReply reply) override;
  // As the ...For saves, written only into the folder named by its device and inode (SaveFolder.h).
  void SaveDeleteScanFileInFolder(const std::string& record, const std::string& savePath, const std::string& bsdName,
                                  const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                                  uint64_t scanMode, uint64_t uid, uint64_t gid, uint64_t folderDevice,
                                  uint64_t folderInode, SovrenSaveStateReply reply) override;
  void SaveDeepScanFileInFolder(const std::string& record, const std::string& savePath, uint64_t uid, uint64_t gid,
                                uint64_t folderDevice, uint64_t folderInode, SovrenSaveStateReply reply) override;
  // A scan thread has not ended, or a save has not ended.
  bool WorkUnderWay() const override;
  void ConnectionEnded() override;

  // NSScanDelegate, called on the scan thread.
  void ScanDeleteFileData(const NSDeletedFileModel& record) override;
  void ScanDeepFileData(NSDeepScanFileModel record) override;
  void ScanProgress(uint64_t scanPoint, uint64_t scanEndPoint, const std::optional<std::string>& scanPath) override;
  void ScanComplete() override;
  void ScanFailure(const std::optional<std::string>& failure) override;

  // The request of the current scan; written and read on the connection's queue only.
  std::string ScanFilePath;
  std::string ScanKind;
  std::string ScanVolumeType;
  std::string ScanRootDir;
  int64_t ReadBlockSize = 0;
  int64_t ScanBlockSize = 0;
  uint64_t BeginScanPoint = 0;
  uint64_t EndScanPoint = 0;
  uint64_t OffsetScanPoint = 0;

  // Progress and completion: written on the scan thread, read on the connection's queue.
  std::atomic<int64_t> ScanPoint{0};
  std::atomic<int64_t> ScanEndPoint{0};
  std::atomic<bool> isScanComplete{false};
  std::optional<std::string> ScanErrInfo() const;

 private:
  explicit SovrenDiskScan(SovrenDiskScanParts parts);

  enum class VolumeScan { deleted, formatted };
  void StartVolumeScan(VolumeScan which, const std::string& bsdName, const std::string& rootDir,
                       const std::string& kind, const std::string& volumeType);
  void RunVolumeScan(VolumeScan which, const ScanVolume& volume, const std::string& kind,
                     const std::string& volumeType);
  void RunDeepScan(const std::shared_ptr<DeepScanEngine>& engine, const std::vector<std::string>& fileTypes,
                   const std::string& scanPath, int64_t readBlockSize, int64_t scanBlockSize, uint64_t startPoint,
                   uint64_t endPoint, uint64_t offset);
  // Empties both record lists and sets the state running; answers the new scan's number.
  uint64_t BeginScan();
  // Runs `work` on a new thread once the previous scan thread has ended; its reports count for scan `scan`.
  void StartScanThread(uint64_t scan, std::function<void()> work);
  // True when the calling thread reports for the current scan (threads that are not scan
  // threads always do).
  bool ReportsCurrentScan() const;
  ScannerBase& Scanner(const ScannerRegistration& entry);
  // On the scan thread: makes `scanner` the one a stop request reaches, stopped already when
  // the stop for this scan came first.
  void SetRunningScanner(ScannerBase* scanner);
  // Sets the stop flag of whatever scan runs now.
  void StopRunningScan();
  // Records reported and not yet polled, already written as the batch a poll hands out: the
  // frame's head and the record texts with their commas, the frame's tail still missing. A
  // scanner writes each record once, while it walks; a poll takes the text as it is, so
  // handing out a hundred thousand records costs no more than handing out one.
  struct PendingBatch {
    std::string text;  // empty, or the batch so far
    size_t bytes = 0;  // what the records would hold as objects: measured against the budget
    void clear() {
      text = std::string();
      bytes = 0;
    }
  };
  // Under the result lock; waits there while the list is full (recordBudgetBytes).
  template <class Record>
  void AppendRecord(PendingBatch& list, const Record& record);
  // Takes the whole list and wakes a scanner waiting for room.
  void ReplyWithBatch(PendingBatch& list, const SovrenBatchReply& reply);
  bool Abandoned() const;

  // Requests 12 and 13: the preview of a file, kept when the file is large.
  // `make` answers false (its handler not called) when the picture's reader could not run now.
  void Thumbnail(const std::string& record, uint64_t fileSize, const std::function<bool(FilePreviewHandler)>& make,
                 const SovrenImageReply& handler);
  NSFilePreview& FilePreview();

  // Puts a save in line on the save worker; without recovery writers, or with the line full, it
  // ends at once.
  // With `folder` the target is written only into that folder.
  void AddSave(SaveWork work, SovrenSaveStateReply reply, std::optional<foundation::FileUser> owner,
               std::optional<SaveFolderIdentity> folder = std::nullopt);
  // A save named by its own owner: in line as that owner's, or refused at once when the ids name
  // nobody.
  void AddSaveFor(SaveWork work, SovrenSaveStateReply reply, uint64_t uid, uint64_t gid,
                  std::optional<SaveFolderIdentity> folder = std::nullopt);
  // The user a save named is written for: none for root (0), ids that name nobody, or a service
  // that is not root; the group lookup is kept for the last user named.
  std::optional<foundation::FileUser> OwnerNamed(uint64_t uid, uint64_t gid);

  const SovrenDiskScanParts parts_;

  // Result lock: both record lists, their sizes, the stop of waiting and the number of the current scan.
  mutable std::mutex resultMutex_;
  PendingBatch NotificationsDeleteFileList;
  PendingBatch NotificationsDeepFileList;
  bool stopWaiting_ = false;  // the current scan was stopped: its scanner no longer waits for room
  uint64_t currentScan_ = 0;
  std::condition_variable recordRoom_;  // a poll took records, the scan was stopped or replaced

  // Guards the failure text, and a report's test of its scan number with the store that follows.
  mutable std::mutex stateMutex_;
  std::optional<std::string> scanErrInfo_;

  // Guards the running scanner and the number of the scan a stop was requested for, so a stop
  // never falls between a scan's start and the reset of its scanner's flag.
  std::mutex stopMutex_;
  ScannerBase* runningScanner_ = nullptr;  // one of scanners_, which live as long as this object
  uint64_t stoppedScan_ = 0;

  // Scan threads started and not ended.
  std::atomic<int> scansUnderWay_{0};

  // Connection's queue only.
  std::thread ScanThread;
  std::shared_ptr<DeepScanEngine> deepScan_;            // the `DeepScan` of the current deep scan
  std::unique_ptr<FileRecoveryDispatch> fileRecovery_;  // used on the save worker's thread once made
  std::optional<foundation::FileUser> saveOwner_;       // whose rights the saves asked next write with
  // The last owner a save named, with its groups: the group database is read once per user.
  std::optional<foundation::FileUser> lastNamedOwner_;
  // After fileRecovery_: it goes first, so its thread never outlives the writers.
  SaveWorker saveWorker_;
  std::unique_ptr<NSFilePreview> filePreview_;
  // The connection brings no further request: previews and data still read are for nobody.
  std::atomic<bool> connectionEnded_{false};
  const NSFilePreviewFormat FilePreviewFormat;
  // Thumbnails of large files, keyed by the whole record text: two files of one name differ.
  struct CachedThumbnail {
    FilePreviewImage image;
    FilePreviewText text;
  };
  std::map<std::string, CachedThumbnail> FileThumbnailsCache;

  // Scan threads only (one at a time): each scanner made on first use, kept for the object's life.
  std::map<std::string, std::unique_ptr<ScannerBase>> scanners_;
};
