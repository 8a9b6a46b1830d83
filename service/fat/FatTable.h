#pragma once
// Entries of a file allocation table, read through a large window cache, and the
// bounded chain walk that the FAT16, FAT32 and exFAT readers share.
#include <cstdint>
#include <vector>

#include "FatBytes.h"
#include "FatDevice.h"

class CFatTable {
 public:
  static constexpr size_t kWindowBytes = 256 * 1024;
  // A directory's chain and its files' chains often lie in different windows: a walk that
  // goes between them keeps both instead of reading one in again for each folder.
  static constexpr size_t kWindows = 2;

  // entryWidth is 2 (FAT16) or 4 (FAT32, exFAT). Clusters at or above clusterLimit
  // have no entry: reading one fails, so callers count such a cluster as used.
  void Configure(const CFatDevice* device, uint64_t fatOffset, uint64_t fatBytes, unsigned entryWidth,
                 uint64_t clusterLimit);
  // Inline for an entry of the window used last (a walk asks for every cluster of every file).
  bool ReadEntry(uint32_t cluster, uint32_t& value) {
    const Window& last = m_Windows[m_LastUsed];
    const uint64_t pos = static_cast<uint64_t>(cluster) * m_EntryWidth;
    if (cluster < m_ClusterLimit && last.Holds(pos, m_EntryWidth) && m_Device != nullptr && m_Device->IsOpen()) {
      value = Decode(last.bytes.data() + (pos - last.start));
      return true;
    }
    return ReadEntryThroughWindows(cluster, value);
  }
  uint64_t ClusterLimit() const { return m_ClusterLimit; }

 private:
  uint32_t Decode(const uint8_t* p) const { return m_EntryWidth == 2 ? fatbytes::U16(p) : fatbytes::U32(p); }
  bool ReadEntryThroughWindows(uint32_t cluster, uint32_t& value);

  const CFatDevice* m_Device = nullptr;
  uint64_t m_FatOffset = 0;
  uint64_t m_FatBytes = 0;
  unsigned m_EntryWidth = 4;
  uint64_t m_ClusterLimit = 0;
  struct Window {
    std::vector<uint8_t> bytes;
    uint64_t start = UINT64_MAX;  // byte position inside the FAT; UINT64_MAX: nothing cached
    size_t length = 0;
    bool Holds(uint64_t pos, unsigned width) const {
      return start != UINT64_MAX && pos >= start && pos - start + width <= length;
    }
  };
  Window m_Windows[kWindows];
  size_t m_LastUsed = 0;
};

enum class FatLink { Next, End, Bad };
// What a FAT value means to a chain of one file system.
using FatLinkClassifier = FatLink (*)(uint32_t value);

// Appends the chain from `first` to `list`. expected (0: none) is the number of clusters
// the file's size needs; a longer chain fails. bound caps a chain walked without a size
// (a cycle fails instead of hanging). A value that `classify` calls Bad, a link to the
// cluster itself or to a cluster without an entry empties the list and fails. When an
// entry cannot be read the walk succeeds with what it has.
bool WalkFatChain(CFatTable& table, uint32_t first, std::vector<uint32_t>& list, uint64_t expected, uint64_t bound,
                  FatLinkClassifier classify);
// The same walk without a list: answers the clusters WalkFatChain would append, 0 when it fails.
uint64_t CountFatChain(CFatTable& table, uint32_t first, uint64_t expected, uint64_t bound, FatLinkClassifier classify);

// Recoverability of a deleted file's run: clusters start .. start + count - 1 whose entry
// reads back 0, times 100 over count, truncated (as single-precision arithmetic gives it).
struct FreeRun {
  uint64_t free = 0;
  uint64_t count = 0;
  int Percent() const;
};
FreeRun CountFreeRun(CFatTable& table, uint64_t start, uint64_t count);
