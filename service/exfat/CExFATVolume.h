#pragma once
// Reader of an exFAT volume on its raw device: boot sector, clusters, the FAT, chains,
// recoverability and the fields of directory entry sets.
#include <cstdint>
#include <string>
#include <vector>

#include "FatVolumeCore.h"

#pragma pack(push, 1)
struct _exfat_entry {
  uint8_t Type;
  uint8_t SecondaryCount;
  uint8_t Data[30];
};
struct _exfat_entry_name {
  uint8_t Type;
  uint8_t Flags;
  uint8_t Name[30];
};
#pragma pack(pop)
static_assert(sizeof(_exfat_entry) == 32);
static_assert(sizeof(_exfat_entry_name) == 32);

class CExFATVolume : public CFatVolumeCore {
 public:
  // Entry type codes of GetEntryType.
  enum : uint32_t {
    kEntryEnd = 0,
    kEntryUnused = 1,
    kEntryInvalid = 2,
    kEntryBitmap = 257,
    kEntryUpcase = 258,
    kEntryLabel = 259,
    kEntryDirectory = 260,
    kEntryDeletedDirectory = 261,
    kEntryFile = 287,
    kEntryDeletedFile = 288,
    kEntryNone = 0xFFFFFFFF
  };
  // Largest secondary count of a file set: a stream extension and 17 name entries (255 characters).
  static constexpr unsigned kMaxFileSecondaries = 18;

  CExFATVolume(const std::string& bsdName, const std::u32string& rootDir);

  bool OpenVolume(const std::string& bsdName);
  bool GetFileClusterList(uint32_t first, std::vector<uint32_t>& list, uint64_t size);
  // The entry functions take a primary entry followed by its stream extension (64 bytes).
  int ParsePerRecoverSuccess(const uint8_t* entry);
  std::string GetFileDateTime(const uint8_t* entry, int which) const;
  static uint8_t GetFileMetaNums(const uint8_t* entry);
  static uint32_t GetEntryType(const uint8_t* entry);
  static uint64_t GetFileSize(const uint8_t* entry);
  static uint8_t GetFileFlag(const uint8_t* entry);
  static uint32_t GetFileClu0(const uint8_t* entry);
  // Name from the file-name entries of a set of 1 + secondaryCount entries.
  static std::u32string GetFileName(const uint8_t* entries, unsigned secondaryCount);
  uint32_t GetClusterIndexFromPath(const std::u32string& path) const;

  uint16_t m_BytesPerSector = 0;
  uint32_t m_ClusterCount = 0;
  uint32_t m_RootCluster = 0;
  uint32_t m_FATLength = 0;
  uint64_t m_FATOffset = 0;
  uint64_t m_HeapOffset = 0;

  // Chain clusters a directory may have: an exFAT directory holds at most 256 MiB.
  uint64_t DirectoryChainBound() const;
};
