#pragma once
// Names and parents of folder records, remembered while a scan walks the MFT so that the
// folder path of every file does not re-read its ancestors. Bounded in entries.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "CFileRecord.h"
#include "NTFSRecordWindow.h"

struct NTFSFolderInfo {
  bool parsed = false;  // parsed with names and has a name
  bool isFolder = false;
  bool inUse = false;
  uint64_t parent = 0;
  std::u32string name;
};

class NTFSFolderCache {
 public:
  static constexpr size_t kMaxEntries = 262144;

  // `source` tells how records missing from the cache are read.
  NTFSFolderCache(const CNTFSVolume& volume, NTFSRecordWindow::Source source);
  // Knows only the folders it is told of and reads none: where records no longer lie at the
  // position their number gives, a read by number would find another record.
  explicit NTFSFolderCache(const CNTFSVolume& volume);

  // Keeps what a scan already parsed (record parsed with the names mask), as record `index`.
  void Remember(uint64_t index, const CFileRecord& record, bool parsed);
  const NTFSFolderInfo& Lookup(uint64_t index);

  // The name of a record parsed with the names mask, decoded from UTF-16; empty when none.
  static std::u32string NameOf(const CFileRecord& record);

 private:
  NTFSFolderInfo Describe(const CFileRecord& record, bool parsed) const;

  const CNTFSVolume& m_Volume;
  std::optional<NTFSRecordWindow::Source> m_Source;  // none: folders not told of are unknown
  CFileRecord m_Scratch;
  std::unordered_map<uint64_t, NTFSFolderInfo> m_Folders;
  NTFSFolderInfo m_Last;
};
