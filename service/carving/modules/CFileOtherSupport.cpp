#include "CFileOtherSupport.h"

#include "ServiceLog.h"

#include "CDiskMappingPointer.h"
#include "CFileBytes.h"
#include "CSignStartTable.h"
#include "FormatModuleList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

namespace {
constexpr uint64_t kLargestCount = 0x7FFFFFFE;
constexpr uint64_t kDataStep = kDataCheckBytes / 2;
constexpr uint32_t kCandidateBlockSize = 4096;
constexpr uint32_t kFirstBlockSize = 512;

// A lasting place for a check function, one per function: what the start table's confirmation
// of that check's signatures points at (the table may outlive the handler that filled it).
const void* CheckSlot(header_check_t check) {
  static std::mutex lock;
  static std::deque<header_check_t> slots;
  const std::lock_guard<std::mutex> hold(lock);
  for (const header_check_t& slot : slots)
    if (slot == check) return &slot;
  return &slots.emplace_back(check);
}

// With no current match, as GetComplexFileType's candidate would be filled. Asked at most
// positions of a scan: the two records are copied from ready ones rather than built each time.
bool ProbeOnlyCheckAccepts(const void* slot, const uint8_t* probe) {
  static const file_recovery kNoMatch{};
  static const file_recovery kFreshCandidate = [] {
    file_recovery fresh{};
    fresh.block_size = kCandidateBlockSize;
    return fresh;
  }();
  const header_check_t check = *static_cast<const header_check_t*>(slot);
  file_recovery candidate = kFreshCandidate;
  return check(probe, kHeaderCheckBytes, &kNoMatch, &candidate) != 0;
}
}  // namespace

extern const file_hint file_hint_txt;

bool CModuleMatch::RecognisedByContent() const { return is_match_of(&m_Match, file_hint_txt); }

CFileOtherSupport::CFileOtherSupport() : CFileOtherSupport(list_file_enable()) {}

CFileOtherSupport::CFileOtherSupport(std::span<const file_hint* const> modules)
    : CTableFileSupport("FILE_TYPE_COMMON", nullptr, 0), m_Modules(modules) {}

bool CFileOtherSupport::HasFileSign() { return true; }

bool CFileOtherSupport::GetFileSign(SUPERREC_SIMPLETYPE*) { return false; }

bool CFileOtherSupport::LoadingFile() {
  m_Current = file_recovery{};
  m_Current.scratch = &m_Index.Scratch();
  reset_file_recovery(&m_Current);
  m_Current.block_size = kFirstBlockSize;
  m_Index.Build(m_Modules);
  return true;
}

bool CFileOtherSupport::GetComplexFileType(const unsigned char* bytes) {
  file_recovery candidate{};
  candidate.block_size = kCandidateBlockSize;
  candidate.scratch = &m_Index.Scratch();
  if (!m_Index.Match(bytes, m_Current, candidate)) return false;
  m_Current = candidate;
  return true;
}

bool CFileOtherSupport::GetComplexFileStarts(CSignStartTable& starts) {
  if (!m_Index.Built()) return false;
  for (const signature_offset_entry& entry : m_Index.Entries()) {
    if (entry.offset >= kHeaderCheckBytes) continue;  // never looked at
    for (const std::vector<header_check_entry>& bucket : entry.buckets) {
      for (const header_check_entry& check : bucket) {
        if (check.bytes.empty()) return false;
        CSignStartTable::Confirm confirm{};
        if (check.probe_only) confirm = {ProbeOnlyCheckAccepts, CheckSlot(check.header_check)};
        starts.Add(check.offset, check.bytes.data(), static_cast<uint32_t>(check.bytes.size()), confirm);
      }
    }
  }
  return true;
}

std::unique_ptr<CCandidateState> CFileOtherSupport::TakeCandidateState() {
  return std::make_unique<CModuleMatch>(m_Current);
}

bool CFileOtherSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  return SizeMatch(reader, info, m_Current);
}

bool CFileOtherSupport::GetCandidateFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info,
                                             CCandidateState* state) {
  auto* match = dynamic_cast<CModuleMatch*>(state);
  if (!match) return GetRawFileInfo(reader, info);
  return SizeMatch(reader, info, match->m_Match);
}

bool CFileOtherSupport::SizeMatch(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info, file_recovery match) {
  CFileBytes file(reader, ScanWindow());
  // The data check's view: its second half begins at file offset file_size; bytes before the
  // file's first byte read as zero.
  auto fillView = [&](uint64_t fileSize) {
    if (fileSize >= kDataStep) {
      file.Copy(fileSize - kDataStep, m_View.data(), m_View.size());
    } else {
      const size_t before = static_cast<size_t>(kDataStep - fileSize);
      std::memset(m_View.data(), 0, before);
      file.Copy(0, m_View.data() + before, m_View.size() - before);
    }
  };

  bool checked = false;
  if (match.data_check) {
    checked = true;
    fillView(match.file_size);
    data_check_t result = match.data_check(m_View.data(), kDataCheckBytes, &match);
    while (result == data_check_continue) {
      match.file_size += kDataStep;
      if (match.file_size > kLargestCount || !file.OnDevice(match.file_size, 1) || !match.data_check) break;
      fillView(match.file_size);
      result = match.data_check(m_View.data(), kDataCheckBytes, &match);
    }
  }

  if (!match.stats_entry) return false;
  if (!match.extension) {
    ServiceLog("【日志】Other 匹配文件 异常退出");
    return false;
  }
  // A walk or a header size that runs past the device end: the file is what is there of it.
  const uint64_t size =
      std::min(checked && match.expected_size != 0 ? match.expected_size : match.file_size, file.Remaining());
  if (size == 0 || size <= match.min_size) return false;
  Accept(info, size, match.extension);
  return true;
}
