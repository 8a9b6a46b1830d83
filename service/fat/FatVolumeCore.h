#pragma once
// What the FAT16, FAT32 and exFAT readers share: the open device, the FAT through its
// window cache, the cluster heap, and the chain walk.
#include <cstdint>
#include <string>
#include <vector>

#include "FatClusterHeap.h"
#include "FatDevice.h"
#include "FatTable.h"

class CFatVolumeCore {
 public:
  virtual ~CFatVolumeCore() = default;
  CFatVolumeCore(const CFatVolumeCore&) = delete;
  CFatVolumeCore& operator=(const CFatVolumeCore&) = delete;

  // Added to every device position: the volume starts at offset 0 of its device.
  virtual uint64_t GetVolumeOffset() { return 0; }
  bool ReadCluster(uint32_t cluster, uint8_t* buffer, uint32_t size);
  bool ReadFAT(uint32_t cluster, uint32_t& value);
  const CFatClusterHeap& Heap() const { return m_Heap; }
  // Clusters that hold `bytes` bytes.
  uint64_t ClustersFor(uint64_t bytes) const {
    // Every sane cluster size is a power of two: a shift, not a division for each found file.
    const uint32_t size = m_ClusterSize;
    if (size != 0 && (size & (size - 1)) == 0) return (bytes + size - 1) >> __builtin_ctz(size);
    return (bytes + size - 1) / size;
  }

  bool m_bOpened = false;
  uint32_t m_ClusterSize = 4096;

 protected:
  explicit CFatVolumeCore(const std::u32string& rootDir) : m_RootDir(rootDir) {}
  // Opens the device of a BSD name and reads its boot sector; false leaves it closed.
  bool OpenBootSector(const std::string& bsdName, uint8_t (&sector)[512]);
  void CloseDevice() { m_Device.Close(); }
  // The first cluster number whose bytes would not all lie on the device, for a data area at
  // dataOffset: a boot sector may claim far more clusters than the device holds.
  uint64_t ClusterLimitOnDevice(uint64_t dataOffset);
  // Places the FAT and the data area and marks the volume opened.
  void Place(uint64_t fatOffset, uint64_t fatBytes, unsigned entryWidth, uint64_t dataOffset, uint64_t clusterLimit);
  // The chain from first; size (0: none) limits it to the clusters the size needs, bound
  // caps a walk without a size.
  bool WalkChain(uint32_t first, std::vector<uint32_t>& list, uint64_t size, uint64_t bound,
                 FatLinkClassifier classify);
  // Recoverability of a live file: 100 when the chain from first is taken and has exactly the
  // clusters `size` needs (a file of size 0 has none to check), else 0. Nothing is stored.
  int LiveChainPercent(uint32_t first, uint64_t size, FatLinkClassifier classify);

  std::u32string m_RootDir;
  CFatDevice m_Device;
  CFatTable m_Table;
  CFatClusterHeap m_Heap;
};
