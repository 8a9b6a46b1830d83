#include "NSSuperRecover.h"

#include "ServiceLog.h"

#include "CDiskMappingPointer.h"
#include "CFileOtherSupport.h"
#include "FileSupportTable.h"
#include "NSDeepScanFileModel.h"
#include "NSScanDelegate.h"
#include "ScannerBase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {
constexpr int64_t kSmallestStep = 512;
constexpr int64_t kIsoDescriptorOffset = 0x8000;
constexpr int64_t kAnalysisWindow = 65536;
constexpr int64_t kPrefetchSteps = 16;
constexpr int64_t kStepsBetweenChecks = 512;
constexpr uint32_t kCacheLine = 64;
// Parts of a window read and filtered by one thread: small enough to stay in that processor's
// second-level cache from the read to the filter.
constexpr int64_t kPrefilterPartBytes = 256 * 1024;
// Threads reading the next window beside the sweep (whose thread joins them once it has swept).
constexpr unsigned kMostFilterWorkers = 4;

std::string TypeId(CFileSupport& handler) {
  char id[21] = {};
  handler.GetSupportFormat(id);
  id[20] = 0;
  return id;
}
}  // namespace

NSSuperRecover::NSSuperRecover() { init(); }

NSSuperRecover::~NSSuperRecover() {
  uninitFileSupport();
  clear();
}

void NSSuperRecover::init() {
  m_nScanBlockSize = 512;
  m_nReadBlockBytes = 512;
  m_globalcount = 0;
  m_bLimitFileSize = true;
  m_MaxFileSize = 10737418240LL;
  m_MinFileSize = 512;
  m_isStop.store(false);
  m_isPause.store(false);
  m_isSearching.store(false);
}

bool NSSuperRecover::ValidBlockSizes(int64_t window, int64_t step) {
  if (step < kSmallestStep || (step & (step - 1)) != 0) return false;
  return window > 0 && window % step == 0 && window <= kLargestWindow;
}

void NSSuperRecover::initFileSupport(const TypeList& types) {
  FileSupportContext context{m_FormatModules};
  for (const FileSupportEntry& entry : FileSupportTable()) {
    if (!entry.create) continue;
    std::unique_ptr<CFileSupport> handler = entry.create(context);
    if (auto* bridge = dynamic_cast<CFileOtherSupport*>(handler.get())) bridge->LoadingFile();
    addFileSupport(std::move(handler), types);
  }
}

bool NSSuperRecover::extnameIsSupport(CFileSupport& handler, const TypeList& types) {
  if (!types) return true;
  const std::string id = TypeId(handler);
  for (const std::string& type : *types)
    if (type == id) return true;
  return false;
}

bool NSSuperRecover::addFileSupport(std::unique_ptr<CFileSupport> handler, const TypeList& types) {
  if (!handler || !extnameIsSupport(*handler, types)) return false;
  m_FileInfo.push_back(std::move(handler));
  CFileSupport& added = *m_FileInfo.back();
  const int32_t index = static_cast<int32_t>(m_FileInfo.size() - 1);
  SUPERREC_SIMPLETYPE sign;
  // A signature the tree refuses leaves the handler reachable through its own test only.
  if (added.HasFileSign() && added.GetFileSign(&sign) && sign.SignLen > 0 && sign.SignLen < 256) {
    m_SigTree.AddTreeTrunk(sign, index);
    m_Starts.Add(0, sign.Sign, static_cast<uint32_t>(sign.SignLen));
  }
  if (!added.GetComplexFileStarts(m_Starts)) m_AskAlways.push_back(index);
  return true;
}

void NSSuperRecover::Pause() {
  while (m_isPause.load() && !m_isStop.load()) std::this_thread::sleep_for(std::chrono::seconds(1));
}

void NSSuperRecover::Fail() {
  m_isSearching.store(false);
  if (m_Delegate) m_Delegate->ScanFailure(kScanFailureNoDisk);
}

std::unique_ptr<CDiskMappingPointer> NSSuperRecover::OpenReader(int64_t SPoint, int64_t EPoint, int64_t offset,
                                                                int64_t window) {
  const auto step = static_cast<uint32_t>(m_nScanBlockSize);
  if (m_OpenReader) return m_OpenReader(m_strScanPath, SPoint, EPoint, offset, window, step);
  return std::make_unique<CDiskMappingPointer>(m_strScanPath, SPoint, EPoint, offset, window, step);
}

void NSSuperRecover::DeepScan(const std::string& path, int64_t SPoint, int64_t EPoint, int64_t offset) {
  m_strScanPath = path;
  if (!ValidBlockSizes(m_nReadBlockBytes, m_nScanBlockSize)) {
    ServiceLog("【日志】[深度扫描] 窗口或步长无效: [%d], [%d]", m_nReadBlockBytes, m_nScanBlockSize);
    Fail();
    return;
  }
  const std::unique_ptr<CDiskMappingPointer> sweep = OpenReader(SPoint, EPoint, offset, m_nReadBlockBytes);
  if (!sweep || sweep->m_ErrorCode != 0) {
    Fail();
    return;
  }
  CDiskMappingPointer& reader = *sweep;
  if (reader.m_DiskSize <= 0) {
    // Nothing to sweep: the run ends, and the client learns it.
    m_isSearching.store(false);
    if (m_Delegate) m_Delegate->ScanComplete();
    return;
  }
  // Candidates are sized through a reader of their own with a small window: positioning it
  // never disturbs the sweep, and sizing a small file reads a small window, not a whole one.
  // Without it no candidate could be sized: the scan fails rather than report nothing found.
  const int64_t analysisWindow =
      std::max<int64_t>(m_nScanBlockSize, std::min<int64_t>(m_nReadBlockBytes, kAnalysisWindow));
  const std::unique_ptr<CDiskMappingPointer> analysis = OpenReader(SPoint, EPoint, offset, analysisWindow);
  if (!analysis || analysis->m_ErrorCode != 0) {
    ServiceLog("【日志】[深度扫描] 无法打开分析读取器");
    Fail();
    return;
  }

  m_isSearching.store(true);
  m_globalcount = reader.m_Base + reader.m_Pos;
  m_ReportedEnd = 0;
  // The next window goes into the other half of the double buffer.
  reader.m_NextHalf = true;
  ServiceLog("【日志】[深度扫描] 开始扫描数据");

  for (auto& handler : m_FileInfo) handler->SetScanWindow(m_nReadBlockBytes);
  for (CWindowPrefilter& prefilter : m_Prefilters) prefilter.Forget();
  m_NextPrefilter = 0;
  const int64_t sweepEnd = reader.m_End != 0 ? std::min(reader.m_End, reader.m_DiskSize - 1) : reader.m_DiskSize - 1;
  for (;;) {
    const int64_t position = reader.m_Base + reader.m_Pos;
    if (position > sweepEnd || m_isStop.load()) break;
    Pause();
    reader.m_SavedBase = reader.m_Base;
    reader.m_SavedPos = reader.m_Pos;
    // The next window is read while this one is swept and its candidates are sized.
    if (reader.m_Base + m_nReadBlockBytes <= sweepEnd) ReadNextWindow(reader);
    SearchFile(reader);
    AnalysisFile(*analysis);
    reader.SwapBuf();
  }

  ClearLostFileList();
  m_isSearching.store(false);
  ServiceLog("【日志】[深度扫描] 完成扫描数据");
  if (m_Delegate) m_Delegate->ScanComplete();
}

void NSSuperRecover::SearchFile(CDiskMappingPointer& reader) {
  const int64_t start = reader.m_Start;
  const int64_t endPoint = reader.m_End != 0 ? reader.m_End : reader.m_DiskSize;
  const int64_t first = reader.m_SavedBase + reader.m_SavedPos;
  const int64_t step = m_nScanBlockSize;
  uint8_t copied[kScanProbeBytes];
  // Reported once a window, at its first position: every record before it has been handed on
  // (a window's candidates are analysed after its sweep), so a scan resumed from the reported
  // point loses none.
  if (m_Delegate)
    m_Delegate->ScanProgress(static_cast<uint64_t>(first - start), static_cast<uint64_t>(endPoint - start),
                             std::nullopt);
  // The last position of this window the sweep looks at.
  const int64_t lastPosition =
      std::min({first + m_nReadBlockBytes - 1, reader.m_DiskSize - 1, reader.m_End != 0 ? reader.m_End : INT64_MAX});
  const int64_t positions = lastPosition < first ? 0
                                                 : std::min<int64_t>((m_nReadBlockBytes + step - 1) / step,
                                                                     (lastPosition - first) / step + 1);
  const bool onlySigned = m_AskAlways.empty();
  // Pause and stop are looked at every few hundred kilobytes: at once for a person, and never a
  // cost of the sweep.
  int64_t nextCheck = 0;
  auto goOn = [&](int64_t c) {
    for (; nextCheck <= c; nextCheck += kStepsBetweenChecks * step) {
      Pause();
      if (m_isStop.load()) return false;
    }
    return true;
  };
  const uint32_t reach = std::max<uint32_t>(m_Starts.Reach(), 1);
  int64_t c = 0;
  // Every position from c up to `limit`, each looked at here.
  auto sweepUpTo = [&](int64_t limit) {
    for (; c < limit; c += step) {
      if (!goOn(c)) return false;
      const int64_t position = first + c;
      // The tests look at the window in place; only a probe running past its end is copied.
      const uint8_t* probe = reader.WindowBytes(position, kScanProbeBytes);
      if (probe == nullptr) {
        reader.CopyBytes(position, copied, sizeof copied);
        probe = copied;
      } else if (const uint8_t* ahead = reader.WindowBytes(position + kPrefetchSteps * step, reach)) {
        // The few cache lines of a step the sweep touches, fetched early: it never waits for memory.
        for (uint32_t line = 0; line < reach; line += kCacheLine) __builtin_prefetch(ahead + line);
      }
      // Most positions start no signature; they are passed over without a call.
      const bool mayStart = m_Starts.MayStart(probe);
      if (onlySigned && !mayStart) continue;
      ExamineStep(probe, c, copied, mayStart);
    }
    return true;
  };
  const uint8_t* bytes = reader.WindowBytes(first, kScanProbeBytes);
  if (const std::vector<CWindowPrefilter::Part>* parts = onlySigned && bytes ? PrefilteredParts(first) : nullptr) {
    // The window was filtered part by part while it was read: of a part's positions only those
    // that passed are walked; positions between parts are looked at here.
    for (const CWindowPrefilter::Part& part : *parts) {
      if (!part.ready || part.end <= part.begin) continue;
      if (part.begin >= positions) break;
      if (!sweepUpTo(part.begin * step)) return Swept();
      for (const uint32_t at : part.passed) {
        if (at >= positions * step) break;
        if (!goOn(at)) return Swept();
        ExamineStep(bytes + at, at, copied, true);
      }
      c = std::min<int64_t>(part.end, positions) * step;
    }
  }
  sweepUpTo(positions * step);
  Swept();
}

const std::vector<CWindowPrefilter::Part>* NSSuperRecover::PrefilteredParts(int64_t first) const {
  for (const CWindowPrefilter& prefilter : m_Prefilters)
    if (const auto* parts = prefilter.PartsFor(first, static_cast<uint32_t>(m_nScanBlockSize))) return parts;
  return nullptr;
}

void NSSuperRecover::ReadNextWindow(CDiskMappingPointer& reader) {
  const int64_t window = m_nReadBlockBytes;
  const int64_t step = m_nScanBlockSize;
  const int64_t partBytes = std::max(step, std::min<int64_t>(kPrefilterPartBytes, window / 8) / step * step);
  if (!m_AskAlways.empty() || m_FilterWorkers == 0 || partBytes >= window || reader.m_Pos < 0 ||
      reader.m_Pos >= window) {
    reader.ReadAhead();
    return;
  }
  // The next window's positions keep this one's distance from its start.
  const int64_t inWindow = reader.m_Pos;
  CWindowPrefilter& next = m_Prefilters[m_NextPrefilter];
  m_NextPrefilter ^= 1;
  next.Prepare(m_Starts, reader.m_Base + window + inWindow, static_cast<uint32_t>(inWindow),
               static_cast<uint32_t>(step), static_cast<size_t>(window), static_cast<size_t>(partBytes));
  reader.ReadAheadInParts(static_cast<size_t>(partBytes), m_FilterWorkers,
                          [&next](const uint8_t* bytes, size_t from, size_t len) { next.Arrived(bytes, from, len); });
}

unsigned NSSuperRecover::DefaultFilterWorkers() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors > 1 ? std::min(kMostFilterWorkers, processors - 1) : 0;
}

void NSSuperRecover::Swept() { m_globalcount += m_nReadBlockBytes; }

void NSSuperRecover::ExamineStep(const uint8_t* probe, int64_t c, uint8_t* copied, bool mayStart) {
  const int32_t index = MatchingHandler(probe, mayStart);
  if (index < 0) return;
  CFileSupport& handler = *m_FileInfo[static_cast<size_t>(index)];
  std::unique_ptr<CCandidateState> state = handler.TakeCandidateState();
  // Files reported by earlier windows are known here; this window's are known to the analysis.
  if (PartOfReportedFile(m_globalcount + c, state.get())) return;
  StorageData& candidate = m_LostFileList.emplace_back();
  candidate.nFileSigID = static_cast<uint32_t>(index);
  candidate.llBase = m_globalcount;
  candidate.llOffset = c;
  candidate.state = std::move(state);
  if (handler.HasFileSizeAtOnce()) {
    // The handler may scribble on what it is given; the window stays as read.
    if (probe != copied) std::memcpy(copied, probe, kScanProbeBytes);
    candidate.llFileSize = static_cast<int64_t>(handler.GetFileSizeAtOnce(copied));
  }
}

int32_t NSSuperRecover::FastGetSpecFileExt(const uint8_t* probe, std::string* ReturnExtname) {
  const int32_t found = MatchingHandler(probe, m_Starts.MayStart(probe));
  if (found >= 0 && ReturnExtname) *ReturnExtname = TypeId(*m_FileInfo[static_cast<size_t>(found)]);
  return found;
}

int32_t NSSuperRecover::MatchingHandler(const uint8_t* probe, bool mayStart) {
  if (!mayStart) {
    // No signature fits: only handlers that cannot tell their first bytes may still accept.
    for (const int32_t i : m_AskAlways)
      if (m_FileInfo[static_cast<size_t>(i)]->GetComplexFileType(probe)) return i;
    return -1;
  }
  int32_t found = m_SigTree.SearchFileSig(probe);
  if (found < 0 || static_cast<size_t>(found) >= m_FileInfo.size()) {
    found = -1;
    for (size_t i = 0; i < m_FileInfo.size(); ++i) {
      if (m_FileInfo[i]->GetComplexFileType(probe)) {
        found = static_cast<int32_t>(i);
        break;
      }
    }
  }
  return found;
}

bool NSSuperRecover::DeepAnalysisFile(CDiskMappingPointer& reader, uint32_t FileSigID, SUPERREC_FILEINFO* FileInfo,
                                      CCandidateState* state) {
  if (FileSigID >= m_FileInfo.size()) return false;
  return m_FileInfo[FileSigID]->GetCandidateFileInfo(reader, FileInfo, state);
}

void NSSuperRecover::AnalysisFile(CDiskMappingPointer& reader) {
  auto it = m_LostFileList.begin();
  while (it != m_LostFileList.end()) {
    Pause();
    if (m_isStop.load()) return;
    StorageData& candidate = *it;
    const int64_t position = candidate.llBase + candidate.llOffset;
    bool keep = !PartOfReportedFile(position, candidate.state.get()) && reader.SetDiskPointer(position);
    SUPERREC_FILEINFO info{};
    info.cbSize = 80;
    keep = keep && DeepAnalysisFile(reader, candidate.nFileSigID, &info, candidate.state.get());
    if (keep) {
      if (info.bFlags & FLAG_SIZE) candidate.llFileSize = static_cast<int64_t>(info.llFileSize);
      if (info.bFlags & FLAG_EXT) std::memcpy(candidate.szExtName, info.szExtName, sizeof candidate.szExtName);
      if (info.bFlags & FLAG_NAME) std::memcpy(candidate.szFileName, info.szFileName, sizeof candidate.szFileName);
      if (info.bFlags & FLAG_VALID) candidate.bValid = info.bValid;
      candidate.szExtName[sizeof candidate.szExtName - 1] = 0;
      keep = (info.bFlags & FLAG_VALID) && candidate.bValid != 0;
    }
    if (keep) {
      DataOffsetCorrect(candidate);
      KeepToDataEnd(candidate, reader);
    }
    if (keep && m_bLimitFileSize) keep = candidate.llFileSize <= m_MaxFileSize && candidate.llFileSize >= m_MinFileSize;
    if (keep) {
      NSDeepScanFileModel record;
      record.Base = static_cast<uint64_t>(candidate.llBase);
      record.Offset = static_cast<uint64_t>(candidate.llOffset);
      record.FileSize = static_cast<uint64_t>(candidate.llFileSize);
      record.ReadBlockSize = static_cast<uint64_t>(m_nReadBlockBytes);
      record.ScanBlockSize = m_nScanBlockSize;
      record.Extname = candidate.szExtName;
      record.VolumeName = m_strScanPath;
      m_ReportedEnd = std::max(m_ReportedEnd, candidate.llBase + candidate.llOffset + candidate.llFileSize);
      if (m_Delegate) m_Delegate->ScanDeepFileData(std::move(record));
    }
    it = m_LostFileList.erase(it);
  }
}

bool NSSuperRecover::DataOffsetCorrect(StorageData& candidate) {
  if (std::strncmp(candidate.szExtName, "iso", 3) != 0) return false;
  const int64_t position = candidate.llBase + candidate.llOffset;
  if (position < kIsoDescriptorOffset) return false;
  candidate.llBase = position - kIsoDescriptorOffset;
  candidate.llOffset = 0;
  return true;
}

void NSSuperRecover::KeepToDataEnd(StorageData& candidate, const CDiskMappingPointer& reader) {
  const int64_t dataEnd = reader.m_End != 0 ? std::min(reader.m_End, reader.m_DiskSize) : reader.m_DiskSize;
  const int64_t start = candidate.llBase + candidate.llOffset;
  const int64_t there = start < dataEnd ? dataEnd - start : 0;
  // Compared unsigned: a size too large for the signed field is past the end too.
  if (static_cast<uint64_t>(candidate.llFileSize) > static_cast<uint64_t>(there)) candidate.llFileSize = there;
}

bool NSSuperRecover::PartOfReportedFile(int64_t position, const CCandidateState* state) const {
  return position < m_ReportedEnd && state && state->RecognisedByContent();
}

void NSSuperRecover::ClearLostFileList() { m_LostFileList.clear(); }

void NSSuperRecover::clear() {
  ClearLostFileList();
  m_SigTree.Clear();
}

void NSSuperRecover::uninitFileSupport() {
  m_FileInfo.clear();
  m_Starts.Clear();
  m_AskAlways.clear();
}
