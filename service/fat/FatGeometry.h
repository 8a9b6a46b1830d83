#pragma once
// Checks of boot-sector geometry shared by the FAT-family readers: sizes must be valid
// before any buffer is sized or any offset derived from them.
#include <cstdint>

#include "FatBytes.h"

inline bool FatBytesPerSectorValid(uint64_t bytesPerSector) {
  return fatbytes::IsPowerOfTwo(bytesPerSector) && bytesPerSector >= 512 && bytesPerSector <= 4096;
}
inline bool FatSectorsPerClusterValid(uint64_t sectorsPerCluster) {
  return fatbytes::IsPowerOfTwo(sectorsPerCluster) && sectorsPerCluster <= 128;
}
// Signature, file-system tag and sizes of a FAT16 or FAT32 boot sector.
inline bool FatBootSectorUsable(const fatbytes::ByteView& boot, size_t tagOffset, const char (&tag)[6]) {
  for (size_t i = 0; i < 5; ++i) {
    if (boot.u8(tagOffset + i) != static_cast<uint8_t>(tag[i])) return false;
  }
  return boot.u16le(510) == 0xAA55 && FatBytesPerSectorValid(boot.u16le(11)) && FatSectorsPerClusterValid(boot.u8(13));
}

// The largest directory of FAT16/FAT32 (65,536 entries of 32 bytes) in clusters.
inline uint64_t FatDirectoryClusterBound(uint32_t clusterSize) {
  return clusterSize == 0 ? 1 : (65536ull * 32 + clusterSize - 1) / clusterSize;
}
