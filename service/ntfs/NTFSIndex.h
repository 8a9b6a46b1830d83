#pragma once
// Directory indexes ($I30): entries of the root node and of index blocks.

#include <cstdint>
#include <vector>

#include "CSList.h"
#include "NTFSAttr.h"

class CIndexEntry : public CFileName {
 public:
  // An empty entry that receives a copy of a search result.
  CIndexEntry();
  // An entry parsed in place; `entry` was checked by IsEntryValid.
  explicit CIndexEntry(const uint8_t* entry);

  static constexpr size_t kHeaderSize = 0x10;
  // Entry length at least 0x10 and inside `available`, key inside the entry, a $FILE_NAME key
  // that holds its name, room for the sub-node number when the entry has one.
  static bool IsEntryValid(const uint8_t* entry, size_t available);

  bool IsReceiver() const { return m_IsDefault; }
  bool HasEntry() const { return m_IndexEntry != nullptr; }
  uint64_t GetFileReference() const;
  uint16_t GetEntryLength() const;
  bool IsKeyless() const;
  bool HasSubNode() const;
  bool IsLast() const;
  uint64_t GetSubNodeNumber() const;
  // Takes a private copy of `source` when this entry is a receiver.
  bool CopyEntry(const CIndexEntry& source);

 private:
  bool m_IsDefault;
  const uint8_t* m_IndexEntry;
  std::vector<uint8_t> m_EntryCopy;
};

// Parses the entries of one node whose index header (first-entry offset, bytes in use) is at
// `node`, `available` bytes long. Fails on any entry that does not fit.
bool ParseIndexEntries(const uint8_t* node, size_t available, CSList<CIndexEntry>& entries);

class CIndexBlock : public CSList<CIndexEntry> {
 public:
  std::vector<uint8_t>& Buffer() { return m_Buffer; }

 private:
  std::vector<uint8_t> m_Buffer;
};

class CAttr_IndexRoot : public CAttrResident, public CSList<CIndexEntry> {
 public:
  CAttr_IndexRoot(const uint8_t* header, uint32_t length, const CFileRecord* record);
  bool IsFileName() const { return m_AttrBodySize >= 0x20 && ntfs::LE32(m_AttrBody) == ntfs::kAttrFileName; }
  // False when the root node's entries do not fit the value.
  bool IsValid() const { return m_bValid; }

 private:
  bool ParseIndexEntries();
  bool m_bValid = true;
};

class CAttr_IndexAlloc : public CAttrNonResident {
 public:
  CAttr_IndexAlloc(const uint8_t* header, uint32_t length, const CFileRecord* record);
  uint64_t GetIndexBlockCount() const { return m_IndexBlockCount; }
  // Block number of a sub-node VCN: VCNs count clusters, or 512-byte units when an index
  // block is smaller than a cluster. All ones when it is not a block boundary.
  uint64_t SubNodeToBlock(uint64_t vcn) const;
  // Reads, checks (magic, fix-ups) and parses index block `block`.
  bool ParseIndexBlock(uint64_t block, CIndexBlock& result) const;

 private:
  uint64_t m_IndexBlockCount = 0;
};
