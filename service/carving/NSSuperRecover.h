#pragma once

#include "CFileSignTree.h"
#include "CFileSupport.h"
#include "CSignStartTable.h"
#include "CWindowPrefilter.h"
#include "FormatModule.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CDiskMappingPointer;
class NSScanDelegate;

// One candidate of the current window.
struct StorageData {
  uint32_t nFileSigID = 0;
  int64_t llBase = 0;
  int64_t llOffset = 0;
  int64_t llFileSize = 0;
  char szFileName[32] = {};
  uint8_t bValid = 0;
  char szExtName[21] = {};
  // What the handler learned when it recognised the candidate (the module bridge's match).
  std::unique_ptr<CCandidateState> state;
};

using TypeList = std::optional<std::vector<std::string>>;

// The deep-scan engine: sweeps a byte range window by window, recognises file starts by
// signature, sizes them and reports them to its delegate. Runs on the caller's thread.
class NSSuperRecover {
 public:
  NSSuperRecover();
  ~NSSuperRecover();
  NSSuperRecover(const NSSuperRecover&) = delete;
  NSSuperRecover& operator=(const NSSuperRecover&) = delete;

  // Calls of the connection object, in this order.
  void init();
  void setDelegate(NSScanDelegate* delegate) { m_Delegate = delegate; }
  void setIsSearching(bool value) { m_isSearching.store(value); }
  // Types: identifiers "FILE_TYPE_..."; nullopt loads every handler of this build.
  void initFileSupport(const TypeList& types);
  void SetScanBlockSize(int32_t step) { m_nScanBlockSize = step; }
  void SetReadBlockSize(int32_t window) { m_nReadBlockBytes = window; }
  // Threads that read the next window in parts while the sweep looks at this one, each running
  // the start table over the part it read (CWindowPrefilter); 0 reads the next window on one
  // thread and filters each position on the sweep's thread as it comes. Read at every window.
  void SetFilterWorkers(unsigned workers) { m_FilterWorkers = workers; }
  // A few, leaving one processor to the sweep: none on a single processor.
  static unsigned DefaultFilterWorkers();
  // Returns when the scan has ended; reports through the delegate.
  void DeepScan(const std::string& path, int64_t SPoint, int64_t EPoint, int64_t offset);
  // From the connection's queue while a scan runs.
  void setIsStop(bool value) { m_isStop.store(value); }
  void setIsPause(bool value) { m_isPause.store(value); }

  bool isStop() const { return m_isStop.load(); }
  bool isPause() const { return m_isPause.load(); }
  bool isSearching() const { return m_isSearching.load(); }

  bool addFileSupport(std::unique_ptr<CFileSupport> handler, const TypeList& types);
  static bool extnameIsSupport(CFileSupport& handler, const TypeList& types);
  void Pause();
  void SearchFile(CDiskMappingPointer& reader);
  // probe: kScanProbeBytes bytes at a step. Handler index or -1.
  int32_t FastGetSpecFileExt(const uint8_t* probe, std::string* ReturnExtname);
  void AnalysisFile(CDiskMappingPointer& reader);
  bool DeepAnalysisFile(CDiskMappingPointer& reader, uint32_t FileSigID, SUPERREC_FILEINFO* FileInfo,
                        CCandidateState* state = nullptr);
  static bool DataOffsetCorrect(StorageData& candidate);
  // A file cut by the end of the device or of the scanned range keeps the bytes that are there:
  // a size read from a header never reaches past them.
  static void KeepToDataEnd(StorageData& candidate, const CDiskMappingPointer& reader);
  // A candidate recognised by its content that starts inside a file already reported.
  bool PartOfReportedFile(int64_t position, const CCandidateState* state) const;
  void ClearLostFileList();
  void clear();
  void uninitFileSupport();

  // Opens the readers of a scan (the sweep's, then the one that sizes candidates); tests put
  // failing ones in. Arguments as CDiskMappingPointer's.
  using ReaderOpener = std::function<std::unique_ptr<CDiskMappingPointer>(
      const std::string& path, int64_t start, int64_t end, int64_t resume, int64_t window, uint32_t step)>;
  void SetReaderOpener(ReaderOpener opener) { m_OpenReader = std::move(opener); }

  // A format-module list in place of the catalogue's, for the next initFileSupport.
  void SetFormatModules(std::span<const file_hint* const> modules) { m_FormatModules = modules; }
  // Step a power of two from 512 up; window a positive multiple of the step, at most 64 MiB.
  static bool ValidBlockSizes(int64_t window, int64_t step);

  const std::vector<std::unique_ptr<CFileSupport>>& FileInfo() const { return m_FileInfo; }

  static constexpr int64_t kLargestWindow = 64LL * 1024 * 1024;

 private:
  void Fail();
  // One step of the sweep at distance `c` into the window: the handler that accepts the probe
  // becomes a candidate. `copied` holds kScanProbeBytes bytes of scratch.
  void ExamineStep(const uint8_t* probe, int64_t c, uint8_t* copied, bool mayStart);
  int32_t MatchingHandler(const uint8_t* probe, bool mayStart);
  void Swept();
  // Starts reading the window after the reader's; filtered part by part as it arrives when only
  // handlers that tell their first bytes are loaded.
  void ReadNextWindow(CDiskMappingPointer& reader);
  // The parts of the window whose first position is `first`, when it was filtered as it was read.
  const std::vector<CWindowPrefilter::Part>* PrefilteredParts(int64_t first) const;
  std::unique_ptr<CDiskMappingPointer> OpenReader(int64_t SPoint, int64_t EPoint, int64_t offset, int64_t window);

  std::string m_strScanPath;
  int32_t m_nScanBlockSize = 512;
  int32_t m_nReadBlockBytes = 512;
  std::list<StorageData> m_LostFileList;
  int64_t m_globalcount = 0;
  // End (exclusive, absolute) of the furthest-reaching file reported in this scan.
  int64_t m_ReportedEnd = 0;
  CFileSignTree m_SigTree;
  std::vector<std::unique_ptr<CFileSupport>> m_FileInfo;
  // Bytes that may begin a file of any loaded handler; handlers that cannot tell theirs are
  // asked at every position (m_AskAlways, in load order).
  CSignStartTable m_Starts;
  std::vector<int32_t> m_AskAlways;
  ReaderOpener m_OpenReader;
  unsigned m_FilterWorkers = DefaultFilterWorkers();
  // The window being read ahead and the one being swept, filtered as they were read.
  CWindowPrefilter m_Prefilters[2];
  size_t m_NextPrefilter = 0;
  bool m_bLimitFileSize = true;
  int64_t m_MaxFileSize = 10737418240LL;
  int64_t m_MinFileSize = 512;
  std::atomic<bool> m_isStop{false};
  std::atomic<bool> m_isPause{false};
  std::atomic<bool> m_isSearching{false};
  NSScanDelegate* m_Delegate = nullptr;
  std::span<const file_hint* const> m_FormatModules;
};
