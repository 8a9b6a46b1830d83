#pragma once
// On-disk layout of NTFS: little-endian field access, the boot sector and the
// update-sequence fix-ups shared by MFT records and index blocks.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ntfs {

inline uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t LE64(const uint8_t* p) { return uint64_t(LE32(p)) | (uint64_t(LE32(p + 4)) << 32); }

// True when [off, off + len) lies inside a buffer of `size` bytes; written so it cannot wrap.
inline bool Fits(size_t size, size_t off, size_t len) { return !(len > size || off > size - len); }

constexpr uint32_t kAttrEnd = 0xFFFFFFFF;
constexpr uint32_t kAttrStandardInformation = 0x10;
constexpr uint32_t kAttrAttributeList = 0x20;
constexpr uint32_t kAttrFileName = 0x30;
constexpr uint32_t kAttrVolumeName = 0x60;
constexpr uint32_t kAttrVolumeInformation = 0x70;
constexpr uint32_t kAttrData = 0x80;
constexpr uint32_t kAttrIndexRoot = 0x90;
constexpr uint32_t kAttrIndexAllocation = 0xA0;
constexpr uint32_t kAttrBitmap = 0xB0;

constexpr uint64_t kMFTRecordMFT = 0;
constexpr uint64_t kMFTRecordVolume = 3;
constexpr uint64_t kMFTRecordRoot = 5;
constexpr uint64_t kMFTRecordBitmap = 6;
constexpr uint64_t kFirstUserRecord = 16;
constexpr uint64_t kNoReference = ~uint64_t(0);
constexpr uint64_t kReferenceMask = 0x0000FFFFFFFFFFFFull;

// Parse masks: bit n selects attribute type (n + 1) * 0x10.
constexpr uint32_t kMaskVolumeCheck = 0x63;
constexpr uint32_t kMaskData = 0x83;
constexpr uint32_t kMaskNames = 0x87;
constexpr uint32_t kMaskIndex = 0x303;

// Geometry taken from a boot sector that passed the checks.
struct NTFSBootSector {
  uint16_t bytesPerSector = 0;
  uint32_t clusterSize = 0;
  uint32_t fileRecordSize = 0;
  uint32_t indexBlockSize = 0;
  uint64_t mftOffset = 0;
  uint64_t totalSectors = 0;
};

// Decodes and validates the first 512 bytes of a volume: OEM name, then sane sector, cluster,
// record and index-block sizes (powers of two in plausible ranges), overflow-checked offsets.
std::optional<NTFSBootSector> ParseNTFSBootSector(const uint8_t* sector, size_t size);

// Applies the update-sequence fix-ups of an MFT record or index block in place. Every sector's
// last word must equal the sequence number and the array must lie inside the buffer.
bool ApplyUpdateSequence(uint8_t* buffer, size_t size, uint16_t bytesPerSector);

}  // namespace ntfs
