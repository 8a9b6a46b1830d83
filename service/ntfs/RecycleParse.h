#pragma once
// Files of the Windows recycle bin: "$I" information records give the name a "$R" content
// file had before it was deleted; held "$R" records are renamed after the scan.

#include <map>
#include <string>
#include <vector>

#include "NSDeletedFileModel.h"

class CAttrBase;

// Folder shown for renamed recycle-bin files.
inline constexpr const char* kRecycleBinPath = "回收站";

class RecycleParse {
 public:
  // Upper-cases `text` in place; true when "$RECYCLE.BIN" starts at its fourth character
  // (a Windows path with a drive prefix, "C:\$RECYCLE.BIN\...").
  bool IsRecycleFile(std::u32string& text) const;
  // `name` is an information record's name: its first "$I" becomes "$R" in place, and the
  // former file name read from `data` is kept for that "$R" name.
  bool setName(std::u32string& name, const CAttrBase* data);
  void addFile(NSDeletedFileModel record);
  // Gives each held record its former name, under the recycle-bin folder.
  void updateName();
  int getCount() const { return int(m_RecycleFiles.size()); }
  const NSDeletedFileModel& getFile(int index) const { return m_RecycleFiles.at(size_t(index)); }
  // Drops the held records and the names; a scan starts with none.
  void Reset();

 private:
  std::vector<NSDeletedFileModel> m_RecycleFiles;
  std::map<std::u32string, std::u32string> m_RecycleName;
};

// The former full path stored in an information record of `size` bytes: the 544-byte
// version 1 layout (260 units at 0x18) or the version 2 layout (unit count at 0x18, path at
// 0x1C). Empty when the record has neither shape.
std::u32string ParseRecycleInfoPath(const uint8_t* data, size_t size);
