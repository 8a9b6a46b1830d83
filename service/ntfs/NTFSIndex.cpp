/*
 * Parses directory index nodes into lists of entries and finds index blocks by sub-node number.
 * The root node is parsed from the attribute's value at construction, index blocks on request into
 * a CIndexBlock; both go through the free ParseIndexEntries. Parsed entries point into the node's
 * bytes, so these must outlive them; CopyEntry gives a receiver bytes of its own.
 */
#include "NTFSIndex.h"

#include <cstring>

#include "CFileRecord.h"
#include "CNTFSVolume.h"

using ntfs::Fits;
using ntfs::LE16;
using ntfs::LE32;
using ntfs::LE64;

// ---- CIndexEntry ----

CIndexEntry::CIndexEntry() : CFileName(nullptr), m_IsDefault(true), m_IndexEntry(nullptr) {}

// An entry without a key gets a null name, for which the CFileName accessors return their empty
// defaults.
CIndexEntry::CIndexEntry(const uint8_t* entry)
    : CFileName(LE16(entry + 0x0A) != 0 ? entry + kHeaderSize : nullptr), m_IsDefault(false), m_IndexEntry(entry) {}

bool CIndexEntry::IsEntryValid(const uint8_t* entry, size_t available) {
  if (available < kHeaderSize) return false;
  size_t length = LE16(entry + 0x08);
  size_t keyLength = LE16(entry + 0x0A);
  if (length < kHeaderSize || length > available) return false;
  if (!Fits(length, kHeaderSize, keyLength)) return false;
  if (keyLength != 0 && !CFileName::IsValueValid(entry + kHeaderSize, keyLength)) return false;
  if (entry[0x0C] & 0x01) {
    // The sub-node number takes the last 8 bytes and must not overlap the key: a key of 0x50 bytes
    // needs an entry of at least 0x10 + 0x50 + 8 = 0x68.
    if (length < kHeaderSize + 8 || length - 8 < kHeaderSize + keyLength) return false;
  }
  return true;
}

uint64_t CIndexEntry::GetFileReference() const {
  return m_IndexEntry ? LE64(m_IndexEntry) & ntfs::kReferenceMask : ntfs::kNoReference;
}
uint16_t CIndexEntry::GetEntryLength() const { return m_IndexEntry ? LE16(m_IndexEntry + 0x08) : 0; }
bool CIndexEntry::IsKeyless() const { return !m_IndexEntry || LE16(m_IndexEntry + 0x0A) == 0; }
bool CIndexEntry::HasSubNode() const { return m_IndexEntry && (m_IndexEntry[0x0C] & 0x01); }
bool CIndexEntry::IsLast() const { return m_IndexEntry && (m_IndexEntry[0x0C] & 0x02); }
uint64_t CIndexEntry::GetSubNodeNumber() const {
  return HasSubNode() ? LE64(m_IndexEntry + GetEntryLength() - 8) : ntfs::kNoReference;
}

bool CIndexEntry::CopyEntry(const CIndexEntry& source) {
  if (!m_IsDefault || !source.m_IndexEntry) return false;
  m_IsCopy = true;
  // The name pointer is set again below because it must refer to the copied bytes, not to those of
  // the source.
  m_EntryCopy.assign(source.m_IndexEntry, source.m_IndexEntry + source.GetEntryLength());
  m_IndexEntry = m_EntryCopy.data();
  CopyFileName(source, source.IsKeyless() ? nullptr : m_EntryCopy.data() + kHeaderSize);
  return true;
}

bool ParseIndexEntries(const uint8_t* node, size_t available, CSList<CIndexEntry>& entries) {
  entries.RemoveAll();
  if (available < 0x10) return false;
  size_t first = LE32(node);
  size_t inUse = LE32(node + 4);
  // Both values count from the index header at node, not from the first entry. If they are equal,
  // the node is valid and empty.
  if (inUse > available || first < 0x10 || first > inUse) return false;
  for (size_t offset = first; offset < inUse;) {
    const uint8_t* entry = node + offset;
    // Also guarantees an entry length of at least 0x10, without which the loop might not advance.
    // On failure the entries parsed before stay in the list.
    if (!CIndexEntry::IsEntryValid(entry, inUse - offset)) return false;
    auto parsed = std::make_unique<CIndexEntry>(entry);
    bool last = parsed->IsLast();
    offset += parsed->GetEntryLength();
    entries.Append(std::move(parsed));
    if (last) break;
  }
  return true;
}

// ---- CAttr_IndexRoot ----

CAttr_IndexRoot::CAttr_IndexRoot(const uint8_t* header, uint32_t length, const CFileRecord* record)
    : CAttrResident(header, length, record) {
  // An index over another attribute type is left unparsed: its list is empty and IsValid() stays
  // true. The size test in IsFileName also keeps the subtraction in ParseIndexEntries from
  // wrapping.
  if (IsFileName()) m_bValid = ParseIndexEntries();
}

bool CAttr_IndexRoot::ParseIndexEntries() {
  return ::ParseIndexEntries(m_AttrBody + 0x10, m_AttrBodySize - 0x10, *this);
}

// ---- CAttr_IndexAlloc ----

CAttr_IndexAlloc::CAttr_IndexAlloc(const uint8_t* header, uint32_t length, const CFileRecord* record)
    : CAttrNonResident(header, length, record) {
  uint64_t size = GetDataSize();
  // Otherwise the count stays 0 and ParseIndexBlock refuses any block number.
  if (m_bDataRunOK && m_IndexBlockSize != 0 && size % m_IndexBlockSize == 0)
    m_IndexBlockCount = size / m_IndexBlockSize;
}

uint64_t CAttr_IndexAlloc::SubNodeToBlock(uint64_t vcn) const {
  // With 8192-byte clusters and 4096-byte blocks, VCN 16 is byte 16 * 512 = 8192, block 2, while
  // VCN 3 is byte 1536 and no block boundary. With 4096 for both, VCN 3 is block 3.
  uint64_t unit = m_IndexBlockSize >= m_ClusterSize ? m_ClusterSize : 512;
  uint64_t byte = 0;
  if (__builtin_mul_overflow(vcn, unit, &byte) || byte % m_IndexBlockSize != 0) return ntfs::kNoReference;
  return byte / m_IndexBlockSize;
}

bool CAttr_IndexAlloc::ParseIndexBlock(uint64_t block, CIndexBlock& result) const {
  // The old entries point into the buffer refilled below, so they have to go first.
  result.RemoveAll();
  if (block >= m_IndexBlockCount) return false;
  std::vector<uint8_t>& buffer = result.Buffer();
  buffer.assign(m_IndexBlockSize, 0);
  size_t read = 0;
  if (!ReadData(block * m_IndexBlockSize, buffer.data(), buffer.size(), &read) || read != buffer.size()) return false;
  if (std::memcmp(buffer.data(), "INDX", 4) != 0) return false;
  // Must run before parsing: on disk the last two bytes of each protected sector hold a check
  // value in place of the real data.
  if (!ntfs::ApplyUpdateSequence(buffer.data(), buffer.size(), m_BytesPerSector)) return false;
  // The index header starts at 0x18 in the block, and the entry offsets count from there.
  return ::ParseIndexEntries(buffer.data() + 0x18, buffer.size() - 0x18, result);
}
