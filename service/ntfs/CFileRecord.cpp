#include "CFileRecord.h"

#include <algorithm>
#include <cstring>

#include "CNTFSVolume.h"
#include "NTFSIndex.h"

using ntfs::Fits;
using ntfs::LE16;
using ntfs::LE32;

namespace {
constexpr size_t kRecordHeaderMin = 0x18;
}

CFileRecord::CFileRecord(const CNTFSVolume* volume)
    : m_Volume(volume), m_FileReference(ntfs::kNoReference), m_AttrMask(0xFFFFFFFF) {}

CFileRecord::~CFileRecord() = default;

void CFileRecord::ClearAttrs() {
  for (uint32_t filled = m_FilledLists; filled != 0; filled &= filled - 1)
    m_AttrList[size_t(__builtin_ctz(filled))].RemoveAll();
  m_FilledLists = 0;
  m_Arena.Reset();
  m_Extensions.clear();
  m_Runs.clear();
  // A record with very many runs leaves no more than this room behind it.
  constexpr size_t kKeptRuns = 8192;
  if (m_Runs.capacity() > kKeptRuns) m_Runs.shrink_to_fit();
}

const CFileRecord::AttrList& CFileRecord::GetAttrList(uint32_t type) const {
  static const AttrList empty;
  uint32_t index = (type >> 4) - 1;
  return (type >= 0x10 && index < m_AttrList.size()) ? m_AttrList[index] : empty;
}

bool CFileRecord::ReadFileRecord(uint64_t index) { return ReadFileRecord(index, m_FileRecord); }

bool CFileRecord::ReadFileRecord(uint64_t index, std::vector<uint8_t>& buffer) const {
  const uint32_t size = m_Volume->m_FileRecordSize;
  buffer.assign(size, 0);
  const CAttrBase* mft = m_Volume->GetMFTData();
  if (index >= ntfs::kFirstUserRecord && mft) {
    if (index > UINT64_MAX / size) return false;
    size_t read = 0;
    return mft->ReadData(index * size, buffer.data(), size, &read) && read == size;
  }
  uint64_t offset = 0;
  if (__builtin_mul_overflow(index, uint64_t(size), &offset) ||
      __builtin_add_overflow(offset, m_Volume->m_MFTAddr + m_Volume->GetVolumeOffset(), &offset))
    return false;
  return m_Volume->ReadFileAlign(buffer.data(), size, m_Volume->m_BytesPerSector, offset) == ssize_t(size);
}

bool CFileRecord::CheckRecord(uint8_t* data, size_t size) {
  if (size < kRecordHeaderMin || std::memcmp(data, "FILE", 4) != 0 ||
      !ntfs::ApplyUpdateSequence(data, size, m_Volume->m_BytesPerSector)) {
    m_Data = nullptr;
    m_Size = 0;
    return false;
  }
  m_Data = data;
  m_Size = size;
  return true;
}

bool CFileRecord::ParseFileRecord(uint64_t index) {
  return ParseFileRecordInPlace(index, ReadFileRecord(index) ? m_FileRecord.data() : nullptr);
}

bool CFileRecord::ParseFileRecord(uint64_t index, const uint8_t* raw) {
  if (!raw) return ParseFileRecordInPlace(index, nullptr);
  m_FileRecord.assign(raw, raw + m_Volume->m_FileRecordSize);
  return ParseFileRecordInPlace(index, m_FileRecord.data());
}

bool CFileRecord::ParseFileRecordInPlace(uint64_t index, uint8_t* raw) {
  ClearAttrs();
  if (!raw) {
    m_Data = nullptr;
    m_Size = 0;
    m_FileReference = ntfs::kNoReference;
    return false;
  }
  m_FileReference = index;
  return CheckRecord(raw, m_Volume->m_FileRecordSize);
}

bool CFileRecord::IsCompressedOrEncrypted() const {
  auto* info = static_cast<const CAttr_StdInfo*>(GetFirstAttr(ntfs::kAttrStandardInformation));
  return info && (info->IsCompressed() || info->IsEncrypted());
}

bool CFileRecord::ParseAttrs() {
  ClearAttrs();
  if (!WalkAttrs(m_Data, m_Size)) {
    ClearAttrs();
    return false;
  }
  return ParseExtensionRecords();
}

bool CFileRecord::WalkAttrs(const uint8_t* data, size_t size) {
  if (size < kRecordHeaderMin) return false;
  size_t offset = LE16(data + 0x14);
  if (!Fits(size, offset, 4)) return false;
  // An attribute that runs past the record, or too short to hold its own header, ends the walk:
  // what was parsed before it stays. Every attribute is at least 0x10 bytes long, so the walk
  // ends within size / 0x10 steps.
  while (Fits(size, offset, 4)) {
    const uint8_t* header = data + offset;
    uint32_t type = LE32(header);
    if (type == ntfs::kAttrEnd) return true;
    if (!Fits(size, offset, 0x10)) return true;
    uint32_t length = LE32(header + 4);
    if (length < 0x10 || length > size - offset) return true;
    uint32_t bit = ((type >> 4) - 1) % 32;
    const bool wanted = m_AttrMask & (1u << bit);
    // An attribute of a type not asked for is skipped by its length, whatever its header says;
    // one that is asked for must be whole.
    if (wanted) {
      if (!CAttrBase::IsHeaderValid(header, size - offset) || !ParseAttr(header, length)) return false;
      // The first $STANDARD_INFORMATION decides, and it is there from its own parse on.
      if (type == ntfs::kAttrStandardInformation && IsCompressedOrEncrypted()) return false;
    }
    offset += length;
  }
  return true;
}

// Attributes that did not fit the base record live in extension records named by the
// $ATTRIBUTE_LIST; those of the selected types are parsed into this record's lists.
bool CFileRecord::ParseExtensionRecords() {
  m_Extensions.clear();
  const CAttrBase* list = GetFirstAttr(ntfs::kAttrAttributeList);
  if (!list) return true;
  constexpr uint64_t kMaxListBytes = 256 * 1024;
  constexpr size_t kMaxExtensions = 64;
  uint64_t listSize = list->GetDataSize();
  if (listSize > kMaxListBytes) return true;
  std::vector<uint8_t> value(static_cast<size_t>(listSize));
  size_t read = 0;
  if (!list->ReadData(0, value.data(), value.size(), &read) || read != value.size()) return true;
  std::vector<uint64_t> references;  // with their sequence numbers
  for (size_t offset = 0; Fits(value.size(), offset, 0x1A);) {
    const uint8_t* entry = value.data() + offset;
    uint16_t length = LE16(entry + 4);
    if (length < 0x1A || !Fits(value.size(), offset, length)) break;
    uint32_t type = LE32(entry);
    uint64_t reference = ntfs::LE64(entry + 0x10);
    bool wanted = type >= 0x10 && (m_AttrMask & (1u << (((type >> 4) - 1) % 32)));
    if (wanted && (reference & ntfs::kReferenceMask) != m_FileReference &&
        std::find(references.begin(), references.end(), reference) == references.end() &&
        references.size() < kMaxExtensions)
      references.push_back(reference);
    offset += length;
  }
  const uint32_t savedMask = m_AttrMask;
  // The list itself is taken from the base record only.
  m_AttrMask &= ~(1u << 1);
  bool ok = true;
  for (uint64_t reference : references) {
    std::vector<uint8_t> buffer;
    if (!ReadFileRecord(reference & ntfs::kReferenceMask, buffer) || buffer.size() < kRecordHeaderMin ||
        std::memcmp(buffer.data(), "FILE", 4) != 0 ||
        !ntfs::ApplyUpdateSequence(buffer.data(), buffer.size(), m_Volume->m_BytesPerSector) ||
        !ExtensionBelongsHere(buffer, reference))
      continue;
    m_Extensions.push_back(std::move(buffer));
    if (!WalkAttrs(m_Extensions.back().data(), m_Extensions.back().size())) {
      ok = false;
      break;
    }
  }
  m_AttrMask = savedMask;
  if (!ok) {
    ClearAttrs();
    return false;
  }
  JoinStreamPieces(ntfs::kAttrData);
  return true;
}

// A record named by the list may since have been freed and reused by another file: it must
// name this record as its base, with this record's sequence number, and carry the sequence
// number the list expects. Freeing a record raises its sequence number by one, so for a
// deleted file the numbers may be one step on, and an extension in use belongs to someone else.
bool CFileRecord::ExtensionBelongsHere(const std::vector<uint8_t>& extension, uint64_t entryReference) const {
  const uint64_t base = ntfs::LE64(extension.data() + 0x20);
  if ((base & ntfs::kReferenceMask) != m_FileReference) return false;
  const uint16_t ownSequence = LE16(m_Data + 0x10);
  const uint16_t baseSequence = uint16_t(base >> 48);
  const uint16_t entrySequence = uint16_t(entryReference >> 48);
  const uint16_t extensionSequence = LE16(extension.data() + 0x10);
  const bool extensionInUse = LE16(extension.data() + 0x16) & 0x0001;
  if (!IsDeleted()) {
    return extensionInUse && baseSequence == ownSequence && (entrySequence == 0 || extensionSequence == entrySequence);
  }
  return !extensionInUse && (baseSequence == ownSequence || uint16_t(baseSequence + 1) == ownSequence) &&
         (entrySequence == 0 || extensionSequence == entrySequence || extensionSequence == uint16_t(entrySequence + 1));
}

// A non-resident stream too long for one record is split into pieces, each mapping its own
// range of virtual clusters, spread over extension records. The pieces are joined in order
// into the one that starts at cluster 0; a piece after a gap, or a stream without its first
// piece, is not read (the stream then does not map its whole data, or is missing).
void CFileRecord::JoinStreamPieces(uint32_t type) {
  AttrList& list = m_AttrList[(type >> 4) - 1];
  std::vector<const CAttrBase*> drop;
  std::vector<std::u16string> names;
  for (const auto& attr : list) {
    if (attr->IsNonResident() && std::find(names.begin(), names.end(), attr->GetAttrName()) == names.end())
      names.push_back(attr->GetAttrName());
  }
  for (const std::u16string& name : names) {
    std::vector<CAttrNonResident*> pieces;
    for (const auto& attr : list) {
      if (attr->IsNonResident() && attr->GetAttrName() == name)
        pieces.push_back(static_cast<CAttrNonResident*>(attr.get()));
    }
    if (pieces.size() < 2 && (pieces.empty() || pieces.front()->FirstVCN() == 0)) continue;
    std::stable_sort(pieces.begin(), pieces.end(), [](const CAttrNonResident* a, const CAttrNonResident* b) {
      return a->FirstVCN() < b->FirstVCN();
    });
    CAttrNonResident* head = pieces.front()->FirstVCN() == 0 ? pieces.front() : nullptr;
    if (head == nullptr) drop.push_back(pieces.front());
    bool joined = head != nullptr;
    for (size_t i = 1; i < pieces.size(); ++i) {
      joined = joined && head->AppendPiece(*pieces[i]);
      drop.push_back(pieces[i]);
    }
  }
  list.RemoveIf([&](const CAttrBase* attr) { return std::find(drop.begin(), drop.end(), attr) != drop.end(); });
}

bool CFileRecord::ParseAttr(const uint8_t* header, uint32_t length) {
  uint32_t type = LE32(header);
  uint32_t index = (type >> 4) - 1;
  // Every attribute type is a multiple of 0x10: a type between two is no attribute we know,
  // and its slot belongs to another type's objects.
  if (type < 0x10 || (type & 0xF) != 0 || index >= m_AttrList.size()) return false;
  bool unhandled = false;
  auto attr = AllocAttr(header, length, &unhandled);
  if (!attr) return false;
  m_AttrList[index].Append(std::move(attr));
  m_FilledLists |= 1u << index;
  return true;
}

CFileRecord::AttrList::Owner CFileRecord::AllocAttr(const uint8_t* header, uint32_t length, bool* unhandled) {
  const bool nonResident = header[8] != 0;
  *unhandled = false;
  switch (LE32(header)) {
    case ntfs::kAttrStandardInformation: {
      if (nonResident) return nullptr;
      auto attr = Make<CAttr_StdInfo>(header, length);
      return attr->IsValueValid() ? std::move(attr) : nullptr;
    }
    case ntfs::kAttrAttributeList:
      if (nonResident) return Make<CAttr_AttrList<CAttrNonResident>>(header, length);
      return Make<CAttr_AttrList<CAttrResident>>(header, length);
    case ntfs::kAttrFileName: {
      if (nonResident) return nullptr;
      // The header was checked: the value lies inside the attribute.
      if (!CFileName::IsValueValid(header + LE16(header + 0x14), LE32(header + 0x10))) return nullptr;
      return Make<CAttr_FileName>(header, length);
    }
    case ntfs::kAttrVolumeName:
      if (nonResident) return nullptr;
      return Make<CAttr_VolName>(header, length);
    case ntfs::kAttrVolumeInformation: {
      if (nonResident) return nullptr;
      auto attr = Make<CAttr_VolInfo>(header, length);
      return attr->IsValueValid() ? std::move(attr) : nullptr;
    }
    case ntfs::kAttrData:
      if (nonResident) return Make<CAttr_Data<CAttrNonResident>>(header, length);
      return Make<CAttr_Data<CAttrResident>>(header, length);
    case ntfs::kAttrIndexRoot: {
      if (nonResident) return nullptr;
      auto attr = Make<CAttr_IndexRoot>(header, length);
      return attr->IsValid() ? std::move(attr) : nullptr;
    }
    case ntfs::kAttrIndexAllocation:
      if (!nonResident) return nullptr;
      return Make<CAttr_IndexAlloc>(header, length);
    case ntfs::kAttrBitmap:
      if (nonResident) return Make<CAttr_Bitmap<CAttrNonResident>>(header, length);
      return Make<CAttr_Bitmap<CAttrResident>>(header, length);
    default:
      *unhandled = true;
      if (nonResident) return Make<CAttrNonResident>(header, length);
      return Make<CAttrResident>(header, length);
  }
}

const CAttr_FileName* CFileRecord::GetWin32FileName() const {
  for (const auto& attr : GetAttrList(ntfs::kAttrFileName)) {
    auto* name = static_cast<const CAttr_FileName*>(attr.get());
    if (name->IsWin32Name()) return name;
  }
  return nullptr;
}

int CFileRecord::GetFileName(char16_t* buffer, int capacity) const {
  const CAttr_FileName* name = GetWin32FileName();
  return name ? name->GetFileName(buffer, capacity) : 0;
}

uint64_t CFileRecord::GetParentRef() const {
  auto* name = static_cast<const CAttr_FileName*>(GetFirstAttr(ntfs::kAttrFileName));
  return name ? name->GetParentRef() : ntfs::kNoReference;
}

int64_t CFileRecord::GetAlterTime() const {
  auto* info = static_cast<const CAttr_StdInfo*>(GetFirstAttr(ntfs::kAttrStandardInformation));
  if (!info) return 0;
  constexpr int64_t kEpochDelta = 116444736000000000LL;
  int64_t stored = int64_t(info->GetAlterTime());
  int64_t since1970 = 0;
  if (__builtin_sub_overflow(stored, kEpochDelta, &since1970)) return 0;
  return since1970 / 10000000;
}

const CAttrBase* CFileRecord::FindStream(const std::u16string* name) const {
  for (const auto& attr : GetAttrList(ntfs::kAttrData)) {
    if (name == nullptr) {
      if (!attr->IsNamed()) return attr.get();
      continue;
    }
    std::u16string attrName = attr->GetAttrName();
    if (!attrName.empty() && attrName == *name) return attr.get();
  }
  return nullptr;
}

bool CFileRecord::IsDeleted() const { return m_Size >= kRecordHeaderMin && !(LE16(m_Data + 0x16) & 0x0001); }

bool CFileRecord::IsDirectory() const { return m_Size >= kRecordHeaderMin && (LE16(m_Data + 0x16) & 0x0002); }

std::optional<uint32_t> CFileRecord::GetHeaderNumber() const {
  // Older records keep their update sequence where the number would be.
  constexpr size_t kNumberField = 0x2C;
  if (m_Size >= kNumberField + 4 && LE16(m_Data + 0x04) >= kNumberField + 4) return LE32(m_Data + kNumberField);
  return std::nullopt;
}

uint64_t CFileRecord::GetRecordNumber() const {
  // No record past the first is number 0.
  const std::optional<uint32_t> number = GetHeaderNumber();
  return number && *number != 0 ? *number : m_FileReference;
}
