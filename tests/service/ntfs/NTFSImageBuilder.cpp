/*
 * Builds NTFS structures as little-endian byte vectors and writes them into a volume image. Record
 * builder calls append finished attributes to one buffer, and Build puts the header before them,
 * the end marker behind them and the update sequence over the result. The image builder's
 * constructor lays out the boot sector, the MFT and the system records; callers then allocate
 * clusters and write records or data. The cluster bitmap lives in memory until Finish writes it,
 * so Finish has to come after the last allocation. A failed write closes the file, which ok() then
 * reports.
 */
#include "NTFSImageBuilder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace ntfstest {
namespace {

void Put16(std::vector<uint8_t>& b, size_t off, uint16_t v) {
  b[off] = uint8_t(v);
  b[off + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (8 * i));
}
void Put64(std::vector<uint8_t>& b, size_t off, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[off + i] = uint8_t(v >> (8 * i));
}
uint64_t LE64At(const std::vector<uint8_t>& b, size_t off) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(b[off + i]) << (8 * i);
  return v;
}
size_t Align8(size_t v) { return (v + 7) & ~size_t(7); }

std::vector<uint8_t> Utf16Bytes(const std::u16string& text) {
  std::vector<uint8_t> out;
  for (char16_t c : text) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
  }
  return out;
}

// The value follows the name at the next multiple of 8: at 0x18 without a name, at 0x20 for the 8
// bytes of "$I30". The attribute's length is padded to 8 as well, while the value size at 0x10
// stays exact.
std::vector<uint8_t> ResidentAttr(uint32_t type, const std::vector<uint8_t>& value, const std::u16string& name) {
  auto nameBytes = Utf16Bytes(name);
  size_t valueOffset = Align8(0x18 + nameBytes.size());
  std::vector<uint8_t> a(Align8(valueOffset + value.size()), 0);
  Put32(a, 0, type);
  Put32(a, 4, uint32_t(a.size()));
  a[9] = uint8_t(name.size());
  Put16(a, 0x0A, 0x18);
  if (!nameBytes.empty()) std::memcpy(a.data() + 0x18, nameBytes.data(), nameBytes.size());
  Put32(a, 0x10, uint32_t(value.size()));
  Put16(a, 0x14, uint16_t(valueOffset));
  if (!value.empty()) std::memcpy(a.data() + valueOffset, value.data(), value.size());
  return a;
}

// The runs must cover at least one cluster, because the last virtual cluster is stored as the
// count minus one. Runs of 3 and 2 clusters give last cluster 4 and an allocated size of 20480.
// Sparse runs count too.
std::vector<uint8_t> NonResidentAttr(uint32_t type, const Runs& runs, uint64_t dataSize) {
  auto encoded = EncodeRuns(runs);
  uint64_t clusters = 0;
  for (auto& r : runs) clusters += r.second;
  std::vector<uint8_t> a(Align8(0x40 + encoded.size()), 0);
  Put32(a, 0, type);
  Put32(a, 4, uint32_t(a.size()));
  a[8] = 1;
  Put16(a, 0x0A, 0x40);
  Put64(a, 0x10, 0);
  Put64(a, 0x18, clusters - 1);
  Put16(a, 0x20, 0x40);
  Put64(a, 0x28, clusters * kCluster);
  Put64(a, 0x30, dataSize);
  Put64(a, 0x38, dataSize);
  std::memcpy(a.data() + 0x40, encoded.data(), encoded.size());
  return a;
}

std::vector<uint8_t> FileNameValue(uint64_t parent, const std::u16string& name, uint8_t nameSpace, uint32_t flags) {
  std::vector<uint8_t> v(0x42 + name.size() * 2, 0);
  // The upper 16 bits of a file reference hold the sequence number; 1 matches the default of the
  // record builder.
  Put64(v, 0, parent | (uint64_t(1) << 48));
  Put32(v, 0x38, flags);
  v[0x40] = uint8_t(name.size());
  v[0x41] = nameSpace;
  auto bytes = Utf16Bytes(name);
  if (!bytes.empty()) std::memcpy(v.data() + 0x42, bytes.data(), bytes.size());
  return v;
}

}  // namespace

// Each run becomes a header byte, the count and the distance from the previous run's start. The
// header's low half gives the bytes of the count, its high half those of the distance. Runs (100,
// 8) and (50, 300) become 11 08 64 and 12 2C 01 CE, the last byte being -50. A sparse run has no
// distance bytes and leaves the previous start as it was.
std::vector<uint8_t> EncodeRuns(const Runs& runs) {
  std::vector<uint8_t> out;
  int64_t previous = 0;
  for (auto [lcn, count] : runs) {
    uint8_t lengthBytes = 0;
    for (uint64_t v = count; v; v >>= 8) ++lengthBytes;
    std::vector<uint8_t> delta;
    if (lcn >= 0) {
      int64_t d = lcn - previous;
      do {
        delta.push_back(uint8_t(d));
        d >>= 8;
      } while (!((d == 0 && !(delta.back() & 0x80)) || (d == -1 && (delta.back() & 0x80))));
      previous = lcn;
    }
    out.push_back(uint8_t(lengthBytes | (delta.size() << 4)));
    for (uint8_t i = 0; i < lengthBytes; ++i) out.push_back(uint8_t(count >> (8 * i)));
    out.insert(out.end(), delta.begin(), delta.end());
  }
  out.push_back(0);
  return out;
}

// Moves the last two bytes of each sector into the array behind the sequence number and puts the
// number in their place. Run it once, after all other changes: a second run would save the
// sequence number over the real bytes.
void ProtectSectors(std::vector<uint8_t>& buffer, size_t usaOffset) {
  size_t sectors = buffer.size() / kSector;
  Put16(buffer, usaOffset, 1);
  for (size_t k = 1; k <= sectors; ++k) {
    size_t tail = k * kSector - 2;
    buffer[usaOffset + 2 * k] = buffer[tail];
    buffer[usaOffset + 2 * k + 1] = buffer[tail + 1];
    Put16(buffer, tail, 1);
  }
}

MFTRecordBuilder::MFTRecordBuilder(uint16_t flags) : m_Flags(flags) {}

void MFTRecordBuilder::Append(std::vector<uint8_t> attribute) {
  // Taken before the insert, so it is where this attribute will start; 0x38 is where Build places
  // the first one. Attributes stay in the order of the calls.
  m_AttrOffsets.push_back(0x38 + m_Attrs.size());
  m_Attrs.insert(m_Attrs.end(), attribute.begin(), attribute.end());
}

MFTRecordBuilder& MFTRecordBuilder::StdInfo(uint64_t ntTime, uint32_t fileAttributes) {
  std::vector<uint8_t> v(0x48, 0);
  for (int i = 0; i < 4; ++i) Put64(v, 8 * i, ntTime);
  Put32(v, 0x20, fileAttributes);
  Append(ResidentAttr(0x10, v, u""));
  return *this;
}

MFTRecordBuilder& MFTRecordBuilder::FileName(uint64_t parent, const std::u16string& name, uint8_t nameSpace,
                                             uint32_t flags) {
  Append(ResidentAttr(0x30, FileNameValue(parent, name, nameSpace, flags), u""));
  return *this;
}

MFTRecordBuilder& MFTRecordBuilder::ResidentData(const std::vector<uint8_t>& data, const std::u16string& name) {
  Append(ResidentAttr(0x80, data, name));
  return *this;
}

MFTRecordBuilder& MFTRecordBuilder::NonResidentData(const Runs& runs, uint64_t dataSize, uint32_t type) {
  Append(NonResidentAttr(type, runs, dataSize));
  return *this;
}

MFTRecordBuilder& MFTRecordBuilder::VolumeInfo(uint8_t major, uint8_t minor) {
  std::vector<uint8_t> v(0x0C, 0);
  v[8] = major;
  v[9] = minor;
  Append(ResidentAttr(0x70, v, u""));
  return *this;
}

// The entries start at 0x20, but the sizes and offset from 0x10 on count from 0x10, hence the
// added 0x10. The caller supplies the closing entry; hasSubNodes sets only the header flag, not
// those of the entries.
MFTRecordBuilder& MFTRecordBuilder::IndexRoot(const std::vector<std::vector<uint8_t>>& entries, bool hasSubNodes) {
  size_t entriesSize = 0;
  for (auto& e : entries) entriesSize += e.size();
  std::vector<uint8_t> v(0x20 + entriesSize, 0);
  Put32(v, 0, 0x30);
  Put32(v, 4, 1);
  Put32(v, 8, kCluster);
  v[0x0C] = 1;
  Put32(v, 0x10, 0x10);
  Put32(v, 0x14, uint32_t(0x10 + entriesSize));
  Put32(v, 0x18, uint32_t(0x10 + entriesSize));
  v[0x1C] = hasSubNodes ? 1 : 0;
  size_t at = 0x20;
  for (auto& e : entries) {
    std::memcpy(v.data() + at, e.data(), e.size());
    at += e.size();
  }
  Append(ResidentAttr(0x90, v, u"$I30"));
  return *this;
}

MFTRecordBuilder& MFTRecordBuilder::IndexAllocation(const Runs& runs, uint64_t dataSize) {
  auto a = NonResidentAttr(0xA0, runs, dataSize);
  Append(std::move(a));
  return *this;
}

MFTRecordBuilder& MFTRecordBuilder::Resident(uint32_t type, const std::vector<uint8_t>& value,
                                             const std::u16string& name) {
  Append(ResidentAttr(type, value, name));
  return *this;
}

MFTRecordBuilder& MFTRecordBuilder::DataPiece(const Runs& runs, uint64_t firstVCN, uint64_t dataSize) {
  std::vector<uint8_t> a = NonResidentAttr(0x80, runs, dataSize);
  // NonResidentAttr numbers clusters from 0, so the count is read back and the range shifted: 4
  // clusters from 16 on become 16 to 19.
  const uint64_t clusters = (LE64At(a, 0x18)) + 1;
  Put64(a, 0x10, firstVCN);
  Put64(a, 0x18, firstVCN + clusters - 1);
  if (firstVCN != 0) Put64(a, 0x28, 0);
  Append(std::move(a));
  return *this;
}

MFTRecordBuilder& MFTRecordBuilder::AttributeList(const std::vector<ListEntry>& entries) {
  std::vector<uint8_t> v;
  for (const ListEntry& e : entries) {
    std::vector<uint8_t> entry(0x20, 0);
    Put32(entry, 0, e.type);
    Put16(entry, 4, 0x20);
    entry[7] = 0x1A;
    Put64(entry, 8, e.firstVCN);
    Put64(entry, 0x10, e.reference);
    v.insert(v.end(), entry.begin(), entry.end());
  }
  Append(ResidentAttr(0x20, v, u""));
  return *this;
}

MFTRecordBuilder& MFTRecordBuilder::Sequence(uint16_t sequence) {
  m_Sequence = sequence;
  return *this;
}

MFTRecordBuilder& MFTRecordBuilder::Number(uint32_t number) {
  m_Number = number;
  return *this;
}

MFTRecordBuilder& MFTRecordBuilder::BaseRecord(uint64_t reference) {
  m_BaseRecord = reference;
  return *this;
}

// Changes nothing in the builder, so it can be called again for the same bytes.
std::vector<uint8_t> MFTRecordBuilder::Build() const {
  std::vector<uint8_t> r(kRecord, 0);
  std::memcpy(r.data(), "FILE", 4);
  Put16(r, 0x04, 0x30);
  Put16(r, 0x06, kRecord / kSector + 1);
  Put16(r, 0x10, m_Sequence);
  Put16(r, 0x12, 1);
  Put64(r, 0x20, m_BaseRecord);
  Put16(r, 0x14, 0x38);
  Put16(r, 0x16, m_Flags);
  Put32(r, 0x2C, m_Number);
  size_t end = 0x38 + m_Attrs.size();
  // The end marker and the 4 bytes after it must fit as well, which leaves 960 bytes for
  // attributes. An oversized record comes back empty, and WriteAt then writes nothing for it.
  if (end + 8 > kRecord) return {};
  if (!m_Attrs.empty()) std::memcpy(r.data() + 0x38, m_Attrs.data(), m_Attrs.size());
  Put32(r, end, 0xFFFFFFFF);
  Put32(r, 0x18, uint32_t(end + 8));
  Put32(r, 0x1C, kRecord);
  // Has to be last, as it replaces the sector ends with the sequence number.
  ProtectSectors(r, 0x30);
  return r;
}

std::vector<uint8_t> IndexEntry(uint64_t reference, const std::u16string& name, bool last, int64_t subNode,
                                bool isFolder, uint64_t parent) {
  std::vector<uint8_t> key;
  if (!name.empty()) key = FileNameValue(parent, name, 1, isFolder ? 0x10000000 : 0);
  // The key is padded to 8 before the child block number, which takes the last 8 bytes. For
  // "a.txt" the key has 76 bytes, so the entry has 96, or 104 with a child. A keyless entry has
  // 16.
  size_t length = Align8(0x10 + key.size()) + (subNode >= 0 ? 8 : 0);
  std::vector<uint8_t> e(length, 0);
  Put64(e, 0, reference);
  Put16(e, 8, uint16_t(length));
  Put16(e, 0x0A, uint16_t(key.size()));
  e[0x0C] = uint8_t((subNode >= 0 ? 1 : 0) | (last ? 2 : 0));
  if (!key.empty()) std::memcpy(e.data() + 0x10, key.data(), key.size());
  if (subNode >= 0) Put64(e, length - 8, uint64_t(subNode));
  return e;
}

std::vector<uint8_t> IndexBlock(const std::vector<std::vector<uint8_t>>& entries, uint64_t vcn) {
  std::vector<uint8_t> b(kCluster, 0);
  std::memcpy(b.data(), "INDX", 4);
  Put16(b, 4, 0x28);
  Put16(b, 6, kCluster / kSector + 1);
  Put64(b, 0x10, vcn);
  size_t first = 0x40;  // from 0x18: past the header and the update sequence array
  // The header's offsets count from 0x18, so entries begin at 0x58 and may take up to 4008 bytes
  // in total.
  size_t at = 0x18 + first;
  for (auto& e : entries) {
    std::memcpy(b.data() + at, e.data(), e.size());
    at += e.size();
  }
  Put32(b, 0x18, uint32_t(first));
  Put32(b, 0x1C, uint32_t(at - 0x18));
  Put32(b, 0x20, uint32_t(kCluster - 0x18));
  ProtectSectors(b, 0x28);
  return b;
}

NTFSImageBuilder::NTFSImageBuilder(std::string path, uint64_t totalClusters, uint64_t mftRecords)
    : m_Path(std::move(path)),
      m_TotalClusters(totalClusters),
      m_Bitmap((((totalClusters + 7) / 8) + 7) & ~uint64_t(7), 0) {
  m_Fd = ::open(m_Path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (m_Fd < 0) return;
  if (::ftruncate(m_Fd, off_t(totalClusters * kCluster)) != 0) {
    ::close(m_Fd);
    m_Fd = -1;
    return;
  }
  // Rounded up to whole clusters: 32 records take 8 clusters, 4 to 11. For a small volume the
  // bitmap then gets cluster 12 and data starts at 13.
  uint64_t mftClusters = (mftRecords * kRecord + kCluster - 1) / kCluster;
  m_NextCluster = kMFTCluster;
  for (uint64_t c = 0; c < kMFTCluster; ++c) SetBitmapBit(c, true);
  Allocate(mftClusters, true);
  uint64_t bitmapClusters = (m_Bitmap.size() + kCluster - 1) / kCluster;
  m_BitmapCluster = Allocate(bitmapClusters, true);

  std::vector<uint8_t> boot(kSector, 0);
  std::memcpy(boot.data() + 3, "NTFS    ", 8);
  Put16(boot, 0x0B, kSector);
  boot[0x0D] = kCluster / kSector;
  Put64(boot, 0x28, totalClusters * (kCluster / kSector) - 1);
  Put64(boot, 0x30, kMFTCluster);
  Put64(boot, 0x38, 1);
  // As a signed byte this is -10, which NTFS reads as a record size of 2^10 = 1024 bytes.
  boot[0x40] = 0xF6;
  boot[0x44] = 1;
  boot[0x1FE] = 0x55;
  boot[0x1FF] = 0xAA;
  WriteAt(0, boot);

  const uint64_t t = NtTime(1700000000);
  WriteRecord(0, MFTRecordBuilder()
                     .StdInfo(t)
                     .FileName(5, u"$MFT", 3)
                     .NonResidentData({{int64_t(kMFTCluster), mftClusters}}, mftRecords * kRecord)
                     .Build());
  WriteRecord(3, MFTRecordBuilder().StdInfo(t).FileName(5, u"$Volume", 3).VolumeInfo(3, 1).Build());
  WriteRecord(
      5, MFTRecordBuilder(0x0003).StdInfo(t).FileName(5, u".", 3).IndexRoot({IndexEntry(0, u"", true)}, false).Build());
  // Records only where the bitmap lies and its size; the contents follow in Finish.
  WriteRecord(6, MFTRecordBuilder()
                     .StdInfo(t)
                     .FileName(5, u"$Bitmap", 3)
                     .NonResidentData({{int64_t(m_BitmapCluster), bitmapClusters}}, m_Bitmap.size())
                     .Build());
}

NTFSImageBuilder::~NTFSImageBuilder() {
  if (m_Fd >= 0) ::close(m_Fd);
}

// Hands out clusters in ascending order and never reuses them. With `used` false they are reserved
// here but stay free in the bitmap, as the content of a deleted file would be.
uint64_t NTFSImageBuilder::Allocate(uint64_t count, bool used) {
  uint64_t first = m_NextCluster;
  m_NextCluster += count;
  for (uint64_t c = first; c < first + count; ++c) SetBitmapBit(c, used);
  return first;
}

// Clusters beyond the bitmap are ignored. Cluster 13 is bit 5 of byte 1.
void NTFSImageBuilder::SetBitmapBit(uint64_t cluster, bool used) {
  if (cluster / 8 >= m_Bitmap.size()) return;
  if (used)
    m_Bitmap[cluster / 8] |= uint8_t(1u << (cluster % 8));
  else
    m_Bitmap[cluster / 8] &= uint8_t(~(1u << (cluster % 8)));
}

// After a failed or short write, later writes do nothing, so a single ok() check after Finish
// covers them all.
void NTFSImageBuilder::WriteAt(uint64_t offset, const std::vector<uint8_t>& data) {
  if (m_Fd >= 0 && !data.empty() && ::pwrite(m_Fd, data.data(), data.size(), off_t(offset)) != ssize_t(data.size())) {
    ::close(m_Fd);
    m_Fd = -1;
  }
}

// The index is not limited to the records of the MFT, so a record can also be placed further into
// the volume.
void NTFSImageBuilder::WriteRecord(uint64_t index, const std::vector<uint8_t>& record) {
  WriteAt(kMFTCluster * kCluster + index * kRecord, record);
}

void NTFSImageBuilder::WriteRecords(uint64_t firstIndex, const std::vector<uint8_t>& records) {
  WriteAt(kMFTCluster * kCluster + firstIndex * kRecord, records);
}

void NTFSImageBuilder::Finish() { WriteAt(m_BitmapCluster * kCluster, m_Bitmap); }

}  // namespace ntfstest
