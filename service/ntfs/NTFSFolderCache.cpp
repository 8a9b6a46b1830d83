/*
 * Answers what a folder record is called and which record is its parent, from a map filled by
 * Remember during a scan and by Lookup on a miss. Lookup parses missing records into one scratch
 * record, so calls must not overlap.
 */
#include "NTFSFolderCache.h"

#include "CNTFSVolume.h"
#include "WideText.h"

NTFSFolderCache::NTFSFolderCache(const CNTFSVolume& volume, NTFSRecordWindow::Source source)
    : m_Volume(volume), m_Source(source), m_Scratch(&volume) {
  m_Scratch.SetAttrMask(ntfs::kMaskNames);
}

NTFSFolderCache::NTFSFolderCache(const CNTFSVolume& volume) : m_Volume(volume), m_Scratch(&volume) {}

std::u32string NTFSFolderCache::NameOf(const CFileRecord& record) {
  const CAttr_FileName* name = record.GetWin32FileName();
  if (!name) return {};
  return DecodeUtf16Le(name->GetNameUnits(), size_t(name->GetNameLength()));
}

NTFSFolderInfo NTFSFolderCache::Describe(const CFileRecord& record, bool parsed) const {
  NTFSFolderInfo info;
  if (!parsed) return info;
  info.name = NameOf(record);
  info.parsed = !info.name.empty();
  info.isFolder = record.IsDirectory();
  info.inUse = !record.IsDeleted();
  info.parent = record.GetParentRef();
  return info;
}

void NTFSFolderCache::Remember(uint64_t index, const CFileRecord& record, bool parsed) {
  // A record that failed to parse is not stored here, so a later Lookup can still try to read it.
  if (m_Folders.size() >= kMaxEntries || !parsed || !record.IsDirectory()) return;
  m_Folders.try_emplace(index, Describe(record, parsed));
}

const NTFSFolderInfo& NTFSFolderCache::Lookup(uint64_t index) {
  auto found = m_Folders.find(index);
  if (found != m_Folders.end()) return found->second;
  static const NTFSFolderInfo unknown;
  if (!m_Source) return unknown;
  bool parsed = false;
  if (*m_Source == NTFSRecordWindow::Source::MFTRuns) {
    parsed = m_Scratch.ParseFileRecord(index) && m_Scratch.ParseAttrs();
  } else {
    auto raw = m_Volume.ReadFileRecordNTFS(index);
    parsed = raw && m_Scratch.ParseFileRecord(index, raw.get()) && m_Scratch.ParseAttrs();
  }
  NTFSFolderInfo info = Describe(m_Scratch, parsed);
  // Failed reads are stored as well, so they are not repeated. References into the map survive
  // later insertions, but once it is full the result sits in m_Last and holds only until another
  // miss replaces it.
  if (m_Folders.size() < kMaxEntries) return m_Folders.emplace(index, std::move(info)).first->second;
  m_Last = std::move(info);
  return m_Last;
}
