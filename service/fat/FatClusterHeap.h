#pragma once
// The data area of a FAT-family volume: cluster numbers to device positions, and reads
// of single clusters or runs of consecutive clusters.
#include <cstdint>
#include <functional>
#include <vector>

#include "FatClusterWindow.h"
#include "FatDevice.h"

class CFatClusterHeap {
 public:
  static constexpr size_t kWindowBytes = 1024 * 1024;
  // Bytes of the previous window kept in front of the next: one long name (20 parts) or
  // one exFAT entry set (19 entries) fits.
  static constexpr size_t kKeepBytes = 1024;

  void Configure(const CFatDevice* device, uint64_t dataOffset, uint32_t clusterSize, uint64_t clusterLimit);
  uint32_t ClusterSize() const { return m_ClusterSize; }

  // `size` bytes from `within` the cluster on. Fails for cluster < 2, clusters without a place in
  // the volume, a null buffer, size 0, a range past the cluster's end, short reads.
  bool ReadCluster(uint64_t cluster, uint8_t* buffer, size_t size, uint64_t within = 0) const;
  // zeros as for CFatDevice::ReadAt.
  bool ReadClusterRun(uint64_t first, uint64_t count, uint8_t* out, bool* zeros = nullptr) const;
  // True when clusters first .. first + count - 1 all belong to the volume.
  bool HoldsRun(uint64_t first, uint64_t count) const {
    return first >= 2 && first < m_ClusterLimit && count <= m_ClusterLimit - first;
  }
  // Byte position of a cluster on the device, or false when it has none.
  bool ClusterOffset(uint64_t cluster, uint64_t& offset) const;

  CClusterWindowReader Windows(ClusterSequence sequence, size_t windowBytes = kWindowBytes,
                               size_t keepBytes = kKeepBytes) const;

 private:
  const CFatDevice* m_Device = nullptr;
  uint64_t m_DataOffset = 0;
  uint32_t m_ClusterSize = 4096;
  uint64_t m_ClusterLimit = 0;
};
