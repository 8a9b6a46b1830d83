/*
 * Gives typed access to the attributes of an MFT record: header checks, names, and reads of data
 * held in the record itself or in clusters on the volume. IsHeaderValid has to pass before an
 * object is built, since the constructors and accessors read header fields unchecked. A
 * non-resident attribute decodes its runs at construction into a list shared through the record
 * and keeps an index and a count into it; AppendPiece joins the continuation of a split stream.
 * ReadData and ReadVirtualClusters check the range, then leave the mapping from offset to disk to
 * ReadVirtualBytes.
 */
#include "NTFSAttr.h"

#include <algorithm>
#include <cstring>

#include "CFileRecord.h"
#include "CNTFSVolume.h"

using ntfs::Fits;
using ntfs::LE16;
using ntfs::LE32;
using ntfs::LE64;

namespace {
constexpr uint32_t kResidentHeader = 0x18;
constexpr uint32_t kNonResidentHeader = 0x40;

char32_t UpperAscii(char32_t c) { return (c >= U'a' && c <= U'z') ? c - 0x20 : c; }
}  // namespace

// ---- CAttrBase ----

CAttrBase::CAttrBase(const uint8_t* header, uint32_t length, const CFileRecord* record)
    : m_AttrHeader(header),
      m_AttrLength(length),
      m_BytesPerSector(record->GetVolume()->m_BytesPerSector),
      m_ClusterSize(record->GetVolume()->m_ClusterSize),
      m_IndexBlockSize(record->GetVolume()->m_IndexBlockSize),
      m_Volume(record->GetVolume()),
      m_VolumeOffset(record->GetVolume()->GetVolumeOffset()) {}

bool CAttrBase::IsHeaderValid(const uint8_t* h, size_t available) {
  if (available < 0x10) return false;
  uint32_t length = LE32(h + 4);
  // The lower bound makes the fields up to 0x0F readable; the checks below then use the
  // attribute's own length, so nothing may reach into the attribute behind it.
  if (length < 0x10 || length > available) return false;
  uint8_t nameLength = h[9];
  if (nameLength != 0 && !Fits(length, LE16(h + 0x0A), size_t(nameLength) * 2)) return false;
  if (h[8] == 0) {
    if (length < kResidentHeader) return false;
    return Fits(length, LE16(h + 0x14), LE32(h + 0x10));
  }
  if (length < kNonResidentHeader) return false;
  uint64_t firstVCN = LE64(h + 0x10), lastVCN = LE64(h + 0x18);
  // An attribute without clusters has a last VCN one below its first: with first 0 the last is all
  // ones, and adding 1 wraps back to 0. Other reversed ranges are refused.
  if (lastVCN < firstVCN && lastVCN + 1 != firstVCN) return false;
  uint16_t runOffset = LE16(h + 0x20);
  return runOffset >= kNonResidentHeader && runOffset < length;
}

std::u16string CAttrBase::GetAttrName() const {
  std::u16string name;
  const uint8_t* p = m_AttrHeader + LE16(m_AttrHeader + 0x0A);
  for (int i = 0; i < m_AttrHeader[9]; ++i) name.push_back(char16_t(LE16(p + 2 * i)));
  return name;
}

int CAttrBase::GetAttrName(char32_t* buffer, int capacity) const {
  std::u16string name = GetAttrName();
  int length = int(name.size());
  if (length == 0) {
    if (capacity > 0) buffer[0] = 0;
    return 0;
  }
  // The terminator needs room too: a name of 4 units needs capacity 5; with 4 the result is -4 and
  // the buffer stays untouched.
  if (capacity <= length) return -length;
  for (int i = 0; i < length; ++i) buffer[i] = name[i];
  buffer[length] = 0;
  return length;
}

// ---- CAttrResident ----

CAttrResident::CAttrResident(const uint8_t* header, uint32_t length, const CFileRecord* record)
    : CAttrBase(header, length, record),
      m_AttrBody(header + LE16(header + 0x14)),
      m_AttrBodySize(LE32(header + 0x10)) {}

uint64_t CAttrResident::GetDataSize(uint64_t* allocated) const {
  if (allocated) *allocated = m_AttrBodySize;
  return m_AttrBodySize;
}

bool CAttrResident::ReadData(uint64_t offset, void* buffer, size_t length, size_t* read) const {
  *read = 0;
  if (length == 0) return true;
  // Must come before the subtraction below, which would wrap for an offset past the value.
  if (offset >= m_AttrBodySize) return false;
  size_t count = std::min<uint64_t>(length, m_AttrBodySize - offset);
  std::memcpy(buffer, m_AttrBody + offset, count);
  *read = count;
  return true;
}

// ---- CAttrNonResident ----

CAttrNonResident::CAttrNonResident(const uint8_t* header, uint32_t length, const CFileRecord* record)
    : CAttrBase(header, length, record), m_Runs(&record->RunStore()) {
  // An index, not a pointer: attributes built later append to the same vector and may move its
  // storage. It has to be taken before ParseDataRun appends, as the count is the growth since
  // then.
  m_RunFirst = m_Runs->size();
  m_bDataRunOK = ParseDataRun();
  m_RunCount = m_Runs->size() - m_RunFirst;
  // Wraps to 0 for an empty attribute that starts at VCN 0, so the span EndVCN() - FirstVCN() is 0
  // as well.
  m_EndVCN = LE64(m_AttrHeader + 0x18) + 1;
}

bool CAttrNonResident::AppendPiece(const CAttrNonResident& next) {
  // The piece must start exactly where this one ends and map at least one cluster; a gap, an
  // overlap or a failed decode leaves both attributes unchanged.
  if (next.FirstVCN() != m_EndVCN || next.EndVCN() <= m_EndVCN || !next.m_bDataRunOK) return false;
  std::vector<tagDataRun_Entry>& runs = *m_Runs;
  // The runs of `next` must follow this attribute's, so these go to the end of the list first
  // (once: what is joined after that is appended).
  if (m_RunFirst + m_RunCount != runs.size()) {
    const size_t first = runs.size();
    for (size_t i = 0; i < m_RunCount; ++i) {
      const tagDataRun_Entry run = runs[m_RunFirst + i];
      runs.push_back(run);
    }
    // The old entries stay where they were, unused, because removing them would shift the indexes
    // other attributes hold.
    m_RunFirst = first;
  }
  for (size_t i = 0; i < next.m_RunCount; ++i) {
    tagDataRun_Entry run = runs[next.m_RunFirst + i];
    // Decoded runs count from 0 within their own piece. With m_EndVCN 100, a run decoded as 0-49
    // becomes 100-149, which keeps the list sorted for the search in ReadVirtualBytes. m_EndVCN
    // may move on only after this loop.
    run.StartVCN += m_EndVCN;
    run.LastVCN += m_EndVCN;
    runs.push_back(run);
  }
  m_RunCount += next.m_RunCount;
  m_EndVCN = next.EndVCN();
  return true;
}

bool CAttrNonResident::MapsWholeData() const {
  const uint64_t size = GetDataSize();
  // Rounds up without adding to size, which could overflow: 10000 bytes in 4096-byte clusters give
  // 2 + 1 = 3.
  const uint64_t clusters = size / m_ClusterSize + (size % m_ClusterSize != 0);
  return FirstVCN() == 0 && m_EndVCN >= clusters;
}

bool CAttrNonResident::ParseDataRun() {
  uint64_t firstVCN = LE64(m_AttrHeader + 0x10), lastVCN = LE64(m_AttrHeader + 0x18);
  uint64_t span = lastVCN - firstVCN + 1;  // 0 for an attribute without clusters
  uint16_t runOffset = LE16(m_AttrHeader + 0x20);
  // The subtraction cannot wrap, since IsHeaderValid requires the run offset to lie below the
  // attribute length.
  return DecodeDataRuns(m_AttrHeader + runOffset, m_AttrLength - runOffset, span, m_Volume->GetTotalClusters(),
                        *m_Runs);
}

uint64_t CAttrNonResident::GetDataSize(uint64_t* allocated) const {
  if (allocated) *allocated = LE64(m_AttrHeader + 0x28);
  return LE64(m_AttrHeader + 0x30);
}

// Handles one run per pass. With 4096-byte clusters, offset 10000 is VCN 2, byte 1808; in a run of
// VCN 0-3 at LCN 100 up to 2 * 4096 - 1808 = 6384 bytes are read from (100 + 2) * 4096 + 1808 =
// 419600, plus the volume offset. On failure the buffer may already be partly filled.
bool CAttrNonResident::ReadVirtualBytes(uint64_t offset, uint8_t* buffer, size_t length) const {
  const uint64_t cs = m_ClusterSize;
  while (length > 0) {
    uint64_t vcn = offset / cs;
    const std::span<const tagDataRun_Entry> runs = GetDataRuns();
    // Finds the first run that starts after vcn, so the one before it is the only candidate. This
    // relies on runs sorted by StartVCN.
    auto it = std::upper_bound(runs.begin(), runs.end(), vcn,
                               [](uint64_t v, const tagDataRun_Entry& r) { return v < r.StartVCN; });
    if (it == runs.begin()) return false;
    const tagDataRun_Entry& run = *(it - 1);
    // The decoder does not demand that the runs cover the whole VCN span, so a cluster behind the
    // last run can be asked for; it is an error, not zeros.
    if (vcn > run.LastVCN) return false;
    uint64_t inCluster = offset % cs;
    uint64_t runBytes = 0;
    // Only an upper limit for the chunk, so a product too large for 64 bits can be capped instead
    // of failing.
    if (__builtin_mul_overflow(run.LastVCN - vcn + 1, cs, &runBytes)) runBytes = UINT64_MAX;
    size_t chunk = size_t(std::min<uint64_t>(length, runBytes - inCluster));
    if (run.LCN < 0) {
      std::memset(buffer, 0, chunk);
    } else {
      uint64_t device = (uint64_t(run.LCN) + (vcn - run.StartVCN)) * cs + inCluster + m_VolumeOffset;
      if (!m_Volume->ReadExact(device, buffer, chunk)) return false;
    }
    buffer += chunk;
    offset += chunk;
    length -= chunk;
  }
  return true;
}

bool CAttrNonResident::ReadData(uint64_t offset, void* buffer, size_t length, size_t* read) const {
  *read = 0;
  if (length == 0) return true;
  uint64_t size = GetDataSize();
  // An offset equal to the size passes and gives a successful read of 0 bytes; beyond it the
  // subtraction below would wrap.
  if (offset > size) return false;
  length = size_t(std::min<uint64_t>(length, size - offset));
  if (!ReadVirtualBytes(offset, static_cast<uint8_t*>(buffer), length)) return false;
  *read = length;
  return true;
}

bool CAttrNonResident::ReadClusters(void* buffer, uint64_t count, int64_t lcn) const {
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(count, uint64_t(m_ClusterSize), &bytes) || bytes > SIZE_MAX) return false;
  if (lcn < 0) {
    std::memset(buffer, 0, size_t(bytes));
    return true;
  }
  // Comparing count with the clusters left after lcn avoids the sum lcn + count, which could
  // overflow.
  if (uint64_t(lcn) > m_Volume->GetTotalClusters() || count > m_Volume->GetTotalClusters() - uint64_t(lcn))
    return false;
  return m_Volume->ReadExact(uint64_t(lcn) * m_ClusterSize + m_VolumeOffset, buffer, size_t(bytes));
}

bool CAttrNonResident::ReadVirtualClusters(uint64_t vcn, uint64_t count, void* buffer, size_t bufferLength,
                                           size_t* read) const {
  *read = 0;
  uint64_t span = m_EndVCN - FirstVCN();
  // vcn counts from the start of the span: with 10 clusters mapped and count 4, the highest vcn
  // accepted is 6. Testing count first keeps span - count from wrapping.
  if (count > span || vcn > span - count) return false;
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(count, uint64_t(m_ClusterSize), &bytes) || bytes > bufferLength) return false;
  if (!ReadVirtualBytes(vcn * m_ClusterSize, static_cast<uint8_t*>(buffer), size_t(bytes))) return false;
  *read = size_t(bytes);
  return true;
}

// ---- CAttr_VolName ----

CAttr_VolName::CAttr_VolName(const uint8_t* header, uint32_t length, const CFileRecord* record)
    : CAttrResident(header, length, record) {
  // A trailing odd byte is dropped: a 5-byte value gives 2 units.
  for (uint32_t i = 0; i + 1 < m_AttrBodySize; i += 2) m_VolName.push_back(LE16(m_AttrBody + i));
}

// ---- CFileName ----

CFileName::CFileName(const uint8_t* value) : m_FileName(value) {}

bool CFileName::IsValueValid(const uint8_t* value, size_t size) {
  // The size test must come first, as it makes the length byte at 0x40 readable. A name of 5 units
  // needs 0x42 + 10 = 76 bytes.
  return size >= kNameOffset && Fits(size, kNameOffset, size_t(value[0x40]) * 2);
}

std::u16string CFileName::GetName() const {
  // Sized once: every record a scan reads has its names taken.
  std::u16string name(static_cast<size_t>(GetNameLength()), u'\0');
  for (size_t i = 0; i < name.size(); ++i) name[i] = char16_t(LE16(m_FileName + kNameOffset + 2 * i));
  return name;
}

int CFileName::GetFileName(char16_t* buffer, int capacity) const {
  int length = GetNameLength();
  // Nothing is written when the name and its zero unit do not fit, not even for an empty name with
  // capacity 0.
  if (capacity < length + 1) return length == 0 ? 0 : -length;
  for (int i = 0; i < length; ++i) buffer[i] = char16_t(LE16(m_FileName + kNameOffset + 2 * i));
  buffer[length] = 0;
  return length;
}

// Upper-cases both sides unit by unit as it goes: most records a scan parses are never
// searched, so no upper-cased copy of their names is made in advance.
int CFileName::Compare(const std::u32string& text) const {
  if (text.size() > 256) return 1;
  const size_t length = static_cast<size_t>(GetNameLength());
  const size_t common = std::min(text.size(), length);
  for (size_t i = 0; i < common; ++i) {
    const char32_t mine = UpperAscii(text[i]);
    const char32_t theirs = UpperAscii(char16_t(LE16(m_FileName + kNameOffset + 2 * i)));
    if (mine != theirs) return mine < theirs ? -1 : 1;
  }
  // With an equal common part the shorter side sorts first: "abc" against "ABCD" gives -1.
  return text.size() < length ? -1 : (text.size() > length ? 1 : 0);
}

void CFileName::CopyFileName(const CFileName&, const uint8_t* value) {
  // Acts only on an entry that owns its bytes, so CopyEntry has to set m_IsCopy before it calls
  // this.
  if (!m_IsCopy) return;
  m_FileName = value;
}

// ---- CAttr_FileName ----

CAttr_FileName::CAttr_FileName(const uint8_t* header, uint32_t length, const CFileRecord* record)
    : CAttrResident(header, length, record), CFileName(m_AttrBody) {}
