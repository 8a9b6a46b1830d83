/*
 * Turns raw NTFS bytes into checked values. ParseNTFSBootSector derives the volume's geometry and
 * returns nothing at the first field out of range, so a caller never gets a half-filled result.
 * ApplyUpdateSequence restores the sector tails of a record or block, with the sector size passed
 * in by its caller.
 */
#include "NTFSLayout.h"

#include <cstring>

namespace ntfs {
namespace {

bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Clusters-per-unit byte: above 0 counts clusters, otherwise 2^-value bytes.
std::optional<uint32_t> UnitSize(int8_t value, uint32_t clusterSize) {
  if (value > 0) {
    uint64_t bytes = uint64_t(value) * clusterSize;
    if (bytes > (1u << 20)) return std::nullopt;
    return uint32_t(bytes);
  }
  // Widened to int before negating, so -128 becomes 128 and is refused. The byte 0xF6 is -10 and
  // gives 1 << 10 = 1024 bytes; 0 gives 1 byte, which fails the caller's 256-byte minimum.
  int shift = -int(value);
  if (shift > 20) return std::nullopt;
  return uint32_t(1) << shift;
}

}  // namespace

std::optional<NTFSBootSector> ParseNTFSBootSector(const uint8_t* sector, size_t size) {
  if (sector == nullptr || size < 512) return std::nullopt;
  if (std::memcmp(sector + 3, "NTFS    ", 8) != 0) return std::nullopt;
  NTFSBootSector boot;
  boot.bytesPerSector = LE16(sector + 0x0B);
  if (!IsPowerOfTwo(boot.bytesPerSector) || boot.bytesPerSector < 256 || boot.bytesPerSector > 4096)
    return std::nullopt;
  uint8_t sectorsPerCluster = sector[0x0D];
  if (!IsPowerOfTwo(sectorsPerCluster)) return std::nullopt;
  boot.clusterSize = uint32_t(boot.bytesPerSector) * sectorsPerCluster;
  auto recordSize = UnitSize(int8_t(sector[0x40]), boot.clusterSize);
  auto indexSize = UnitSize(int8_t(sector[0x44]), boot.clusterSize);
  if (!recordSize || !indexSize) return std::nullopt;
  // A record must hold its header and at least one attribute; an index block its header.
  if (!IsPowerOfTwo(*recordSize) || *recordSize < 256 || *recordSize > 65536) return std::nullopt;
  if (!IsPowerOfTwo(*indexSize) || *indexSize < 256 || *indexSize > 65536) return std::nullopt;
  boot.fileRecordSize = *recordSize;
  boot.indexBlockSize = *indexSize;
  uint64_t mftCluster = LE64(sector + 0x30);
  if (mftCluster > UINT64_MAX / boot.clusterSize) return std::nullopt;
  boot.mftOffset = mftCluster * boot.clusterSize;
  boot.totalSectors = LE64(sector + 0x28);
  return boot;
}

bool ApplyUpdateSequence(uint8_t* buffer, size_t size, uint16_t bytesPerSector) {
  if (bytesPerSector == 0 || size < 8) return false;
  size_t sectors = size / bytesPerSector;
  if (sectors == 0) return true;
  size_t usaOffset = LE16(buffer + 4);
  // The array holds the sequence number and one saved word per sector: 1024 bytes in 512-byte
  // sectors need (2 + 1) * 2 = 6 bytes.
  if (!Fits(size, usaOffset, (sectors + 1) * 2)) return false;
  uint16_t sequence = LE16(buffer + usaOffset);
  for (size_t k = 1; k <= sectors; ++k) {
    uint8_t* tail = buffer + k * bytesPerSector - 2;
    // A mismatch in a later sector returns with the earlier tails already replaced, so after false
    // the buffer is neither raw nor fixed up.
    if (LE16(tail) != sequence) return false;
    std::memcpy(tail, buffer + usaOffset + 2 * k, 2);
  }
  return true;
}

}  // namespace ntfs
