/*
 * Stands in for a scanning connection object where there is nothing to scan with, so that a client
 * of the protocol still gets defined behaviour. The object has no fields: scan and save requests
 * leave no trace, and the two state queries give the same answer each time. Replies that would
 * carry records, images, file data or a save's outcome are not called.
 */
#pragma once

#include "SovrenDiskScanProtocol.h"

// A connection object with no scanners: it reports an idle scan, hands out no records and
// answers no file request.
class MinimalDiskScan final : public SovrenDiskScanProtocol {
 public:
  void XPCTypeName(const std::string& roleName, bool isSaveLog) override;
  // The three scan requests return at once without looking at their arguments, so a wrong device
  // name or range goes unreported.
  void DeleteScan(const std::string& bsdName, const std::string& rootDir, const std::string& kind,
                  const std::string& volumeType, const std::string& scanFileType) override;
  void DeepScan(const std::string& bsdName, int64_t readBlockSize, int64_t scanBlockSize,
                const std::string& scanFileType, uint64_t startPoint, uint64_t offsetPoint,
                uint64_t endPoint) override;
  void FormatScan(const std::string& bsdName, const std::string& rootDir, const std::string& kind,
                  const std::string& volumeType, const std::string& scanFileType) override;
  void ScanStop() override;
  void ScanPause() override;
  void ResumeScan() override;
  // This and handlerScanState are the only methods that call their reply, and they do so before
  // returning.
  void ScanProgress(SovrenProgressReply reply) override;
  void handlerScanState(SovrenScanStateReply reply) override;
  // Neither batch method calls its reply: a client must not wait for a last batch to learn that
  // the scan is over, but ask handlerScanState.
  void handlerScanDeleteFile(SovrenBatchReply reply) override;
  void handlerScanDeepFile(SovrenBatchReply reply) override;
  // The record text is not parsed here or in the other file requests, so a malformed record ends
  // just like a good one.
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
  // Returning from a save says nothing about success: no file is written.
  void SaveDeleteScanFile(const std::string& record, const std::string& savePath, const std::string& bsdName,
                          const std::string& rootDir, const std::string& kind, const std::string& volumeType,
                          uint64_t scanMode) override;
  void SaveDeepScanFile(const std::string& record, const std::string& savePath) override;
  void SaveFileHandler(SovrenSaveStateReply reply) override;
};
