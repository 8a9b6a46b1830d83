#pragma once
// One MFT record: its fixed-up buffer and the attribute objects of the selected types, built in
// an arena that the next parse reuses.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CSList.h"
#include "NTFSAttr.h"
#include "NTFSAttrArena.h"

class CNTFSVolume;
class CIndexEntry;

class CFileRecord {
 public:
  using AttrList = CSList<CAttrBase, NTFSAttrArena::DestroyOnly>;

  explicit CFileRecord(const CNTFSVolume* volume);
  virtual ~CFileRecord();
  CFileRecord(const CFileRecord&) = delete;
  CFileRecord& operator=(const CFileRecord&) = delete;

  const CNTFSVolume* GetVolume() const { return m_Volume; }
  uint64_t GetFileReference() const { return m_FileReference; }
  void SetAttrMask(uint32_t mask) { m_AttrMask = mask; }

  // Reads record `index` (through the $MFT's runs from record 16 on) and checks it.
  bool ParseFileRecord(uint64_t index);
  // The same on a copy of a raw record of the volume's record size that the caller holds.
  bool ParseFileRecord(uint64_t index, const uint8_t* raw);
  // The same on the caller's raw record itself, without a copy: the fix-ups are applied there,
  // and the attributes point into it, so it must stay until the record is parsed again.
  bool ParseFileRecordInPlace(uint64_t index, uint8_t* raw);
  // Builds the attribute objects of the types selected by the mask. An attribute that runs past
  // the record or is too short ends the walk with what was parsed before it; an attribute of an
  // unselected type is skipped whatever its header holds. Fails on a selected attribute that is
  // not whole, and for compressed or encrypted files.
  bool ParseAttrs();

  int GetFileName(char16_t* buffer, int capacity) const;
  // The first $FILE_NAME that is not a DOS name and not empty, or nothing.
  const CAttr_FileName* GetWin32FileName() const;
  uint64_t GetParentRef() const;
  int64_t GetAlterTime() const;
  // With no name the unnamed $DATA stream, else the named one whose name equals `name`.
  const CAttrBase* FindStream(const std::u16string* name = nullptr) const;
  bool IsDeleted() const;
  bool IsDirectory() const;
  // The record's own number as its header gives it (records since NTFS 3.1), else the number
  // it was parsed as.
  uint64_t GetRecordNumber() const;
  // That header field alone, 0 included; nothing for older records.
  std::optional<uint32_t> GetHeaderNumber() const;

  const AttrList& GetAttrList(uint32_t type) const;
  // The runs of every non-resident attribute of the parsed record, each attribute holding its
  // range; written by the attributes while the record builds them.
  std::vector<tagDataRun_Entry>& RunStore() const { return m_Runs; }
  const CAttrBase* GetFirstAttr(uint32_t type) const { return GetAttrList(type).GetHead(); }

  // Directory index search of a folder record parsed with the index mask.
  bool FindSubEntry(const std::u32string& name, CIndexEntry& result) const;
  bool VisitIndexBlock(uint64_t block, const std::u32string& name, CIndexEntry& result) const;

 private:
  bool ReadFileRecord(uint64_t index);
  bool ReadFileRecord(uint64_t index, std::vector<uint8_t>& buffer) const;
  bool WalkAttrs(const uint8_t* data, size_t size);
  bool ParseExtensionRecords();
  // True when an extension record read for list entry `entryReference` belongs to this record.
  bool ExtensionBelongsHere(const std::vector<uint8_t>& extension, uint64_t entryReference) const;
  void JoinStreamPieces(uint32_t type);
  // Checks the record at `data` and applies its fix-ups; it is then the parsed record.
  bool CheckRecord(uint8_t* data, size_t size);
  void ClearAttrs();
  bool ParseAttr(const uint8_t* header, uint32_t length);
  AttrList::Owner AllocAttr(const uint8_t* header, uint32_t length, bool* unhandled);
  template <class T>
  std::unique_ptr<T, NTFSAttrArena::DestroyOnly> Make(const uint8_t* header, uint32_t length) {
    return std::unique_ptr<T, NTFSAttrArena::DestroyOnly>(m_Arena.Make<T>(header, length, this));
  }
  bool IsCompressedOrEncrypted() const;

  const CNTFSVolume* m_Volume;
  std::vector<uint8_t> m_FileRecord;  // the record when read or copied here
  uint8_t* m_Data = nullptr;          // the parsed record (fixed up), here or the caller's
  size_t m_Size = 0;
  std::vector<std::vector<uint8_t>> m_Extensions;  // extension records the attributes point into
  uint64_t m_FileReference;
  uint32_t m_AttrMask;
  mutable std::vector<tagDataRun_Entry> m_Runs;
  NTFSAttrArena m_Arena;  // before the lists: they are destroyed first
  std::array<AttrList, 16> m_AttrList;
  uint32_t m_FilledLists = 0;  // bit i: m_AttrList[i] may hold objects
};
