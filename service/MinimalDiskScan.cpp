/*
 * Calls back for two requests only, progress and scan state, with fixed values; the other requests
 * return without effect. Nothing is stored between calls, so their order does not matter and no
 * request changes a later answer.
 */
#include "MinimalDiskScan.h"

// Requests without a reply change nothing; file requests drop their reply callback, which tells
// the client that no answer will come.

void MinimalDiskScan::XPCTypeName(const std::string&, bool) {}
void MinimalDiskScan::DeleteScan(const std::string&, const std::string&, const std::string&, const std::string&,
                                 const std::string&) {}
void MinimalDiskScan::DeepScan(const std::string&, int64_t, int64_t, const std::string&, uint64_t, uint64_t,
                               uint64_t) {}
void MinimalDiskScan::FormatScan(const std::string&, const std::string&, const std::string&, const std::string&,
                                 const std::string&) {}
// No scan ever runs here, so stop, pause and resume have nothing to act on and may come at any
// time.
void MinimalDiskScan::ScanStop() {}
void MinimalDiskScan::ScanPause() {}
void MinimalDiskScan::ResumeScan() {}

// Answered within the call, with the same zeros whether or not a scan was requested before; an
// empty reply is skipped.
void MinimalDiskScan::ScanProgress(SovrenProgressReply reply) {
  if (reply) reply(0, 0);
}

// The state is false with no value beside it, even right after a scan request.
void MinimalDiskScan::handlerScanState(SovrenScanStateReply reply) {
  if (reply) reply(false, std::nullopt);
}

// Not even an empty batch is sent, so a client cannot take the return of this call for a batch of
// no records.
void MinimalDiskScan::handlerScanDeleteFile(SovrenBatchReply) {}
void MinimalDiskScan::handlerScanDeepFile(SovrenBatchReply) {}
void MinimalDiskScan::DeleteScanFileThumbnai(const std::string&, const std::string&, const std::string&,
                                             const std::string&, const std::string&, uint64_t, SovrenImageReply) {}
void MinimalDiskScan::DeepScanFileThumbnai(const std::string&, const std::string&, SovrenImageReply) {}
void MinimalDiskScan::DeleteScanFilePreview(const std::string&, const std::string&, const std::string&,
                                            const std::string&, const std::string&, uint64_t, SovrenImageReply) {}
void MinimalDiskScan::DeleteScanFileData(const std::string&, const std::string&, const std::string&,
                                         const std::string&, const std::string&, uint64_t, SovrenDataReply) {}
void MinimalDiskScan::DeepScanFilePreview(const std::string&, SovrenImageReply) {}
void MinimalDiskScan::DeepScanFileData(const std::string&, SovrenDataReply) {}
// Nothing is created at the save path, and SaveFileHandler reports no outcome for it.
void MinimalDiskScan::SaveDeleteScanFile(const std::string&, const std::string&, const std::string&,
                                         const std::string&, const std::string&, const std::string&, uint64_t) {}
void MinimalDiskScan::SaveDeepScanFile(const std::string&, const std::string&) {}
void MinimalDiskScan::SaveFileHandler(SovrenSaveStateReply) {}
