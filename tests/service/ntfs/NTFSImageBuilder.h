#pragma once
// Synthetic NTFS structures for tests and benchmarks: MFT records with chosen attributes,
// index entries and blocks, data-run lists, and a small volume image written to a file
// (512-byte sectors, 4096-byte clusters, 1024-byte records, MFT at cluster 4).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ntfstest {

constexpr uint32_t kSector = 512;
constexpr uint32_t kCluster = 4096;
constexpr uint32_t kRecord = 1024;
constexpr uint64_t kMFTCluster = 4;

// NT time (100 ns since 1601) of seconds since 1970.
inline uint64_t NtTime(int64_t unixSeconds) { return uint64_t(unixSeconds * 10000000 + 116444736000000000LL); }

// Runs given as (first cluster, count); -1 is a sparse run.
using Runs = std::vector<std::pair<int64_t, uint64_t>>;
std::vector<uint8_t> EncodeRuns(const Runs& runs);

// Protects `buffer` with an update sequence at `usaOffset` (sequence number 1).
void ProtectSectors(std::vector<uint8_t>& buffer, size_t usaOffset);

class MFTRecordBuilder {
 public:
  explicit MFTRecordBuilder(uint16_t flags = 0x0001);  // 0x0001 in use, 0x0002 directory
  MFTRecordBuilder& StdInfo(uint64_t ntTime, uint32_t fileAttributes = 0);
  MFTRecordBuilder& FileName(uint64_t parent, const std::u16string& name, uint8_t nameSpace = 1, uint32_t flags = 0);
  MFTRecordBuilder& ResidentData(const std::vector<uint8_t>& data, const std::u16string& name = u"");
  MFTRecordBuilder& NonResidentData(const Runs& runs, uint64_t dataSize, uint32_t type = 0x80);
  MFTRecordBuilder& VolumeInfo(uint8_t major, uint8_t minor);
  MFTRecordBuilder& IndexRoot(const std::vector<std::vector<uint8_t>>& entries, bool hasSubNodes);
  MFTRecordBuilder& IndexAllocation(const Runs& runs, uint64_t dataSize);
  MFTRecordBuilder& Resident(uint32_t type, const std::vector<uint8_t>& value, const std::u16string& name = u"");
  // A piece of a split non-resident $DATA stream that maps clusters from `firstVCN` on; only
  // the first piece carries the stream's sizes.
  MFTRecordBuilder& DataPiece(const Runs& runs, uint64_t firstVCN, uint64_t dataSize = 0);
  // An $ATTRIBUTE_LIST naming, per attribute, its type, first virtual cluster and the record
  // (with sequence number) that holds it.
  struct ListEntry {
    uint32_t type;
    uint64_t firstVCN;
    uint64_t reference;
  };
  MFTRecordBuilder& AttributeList(const std::vector<ListEntry>& entries);
  // Sequence number of the record, and the base record (with its sequence) of an extension.
  MFTRecordBuilder& Sequence(uint16_t sequence);
  MFTRecordBuilder& BaseRecord(uint64_t reference);
  // The record's own number in its header (0 when not given).
  MFTRecordBuilder& Number(uint32_t number);

  // Byte offset of attribute `i` (in order of adding) inside the record.
  size_t AttrOffset(size_t i) const { return m_AttrOffsets.at(i); }
  // The finished record, update sequence applied.
  std::vector<uint8_t> Build() const;

 private:
  void Append(std::vector<uint8_t> attribute);

  uint16_t m_Flags;
  uint16_t m_Sequence = 1;
  uint64_t m_BaseRecord = 0;
  uint32_t m_Number = 0;
  std::vector<uint8_t> m_Attrs;
  std::vector<size_t> m_AttrOffsets;
};

// An $I30 index entry; an empty name gives a keyless entry. `subNode` < 0: none.
std::vector<uint8_t> IndexEntry(uint64_t reference, const std::u16string& name, bool last, int64_t subNode = -1,
                                bool isFolder = false, uint64_t parent = 5);
// A 4096-byte "INDX" block holding `entries`, update sequence applied.
std::vector<uint8_t> IndexBlock(const std::vector<std::vector<uint8_t>>& entries, uint64_t vcn);

// A volume image file: boot sector, $MFT (record 0) covering `mftRecords` records, $Volume
// (record 3, version 3.1), root folder (record 5, empty index), $Bitmap (record 6).
class NTFSImageBuilder {
 public:
  NTFSImageBuilder(std::string path, uint64_t totalClusters, uint64_t mftRecords);
  ~NTFSImageBuilder();

  bool ok() const { return m_Fd >= 0; }
  uint64_t FirstDataCluster() const { return m_NextCluster; }
  // Clusters taken from the data area, marked in use in the bitmap when `used`.
  uint64_t Allocate(uint64_t count, bool used);
  void WriteRecord(uint64_t index, const std::vector<uint8_t>& record);
  // Several consecutive records in one write.
  void WriteRecords(uint64_t firstIndex, const std::vector<uint8_t>& records);
  void WriteAt(uint64_t offset, const std::vector<uint8_t>& data);
  void SetBitmapBit(uint64_t cluster, bool used);
  // Writes the bitmap; call when done.
  void Finish();

 private:
  std::string m_Path;
  int m_Fd = -1;
  uint64_t m_TotalClusters;
  uint64_t m_BitmapCluster = 0;
  uint64_t m_NextCluster = 0;
  std::vector<uint8_t> m_Bitmap;
};

}  // namespace ntfstest
