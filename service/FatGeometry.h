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
// The largest directory of FAT16/FAT32 (65,536 entries of 32 bytes) in clusters.
inline uint64_t FatDirectoryClusterBound(uint32_t clusterSize) {
  return clusterSize == 0 ? 1 : (65536ull * 32 + clusterSize - 1) / clusterSize;
}
