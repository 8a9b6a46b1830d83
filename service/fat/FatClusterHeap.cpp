/*
 * Maps cluster numbers to byte positions in the data area and reads them through a borrowed
 * device, which must outlive the reads. Each read passes ClusterOffset first, so a cluster without
 * a place fails before the device is asked. Until Configure runs, the limit is 0 and no cluster
 * has a place.
 */
#include "FatClusterHeap.h"

void CFatClusterHeap::Configure(const CFatDevice* device, uint64_t dataOffset, uint32_t clusterSize,
                                uint64_t clusterLimit) {
  m_Device = device;
  m_DataOffset = dataOffset;
  m_ClusterSize = clusterSize;
  m_ClusterLimit = clusterLimit;
}

bool CFatClusterHeap::ClusterOffset(uint64_t cluster, uint64_t& offset) const {
  if (cluster < 2 || cluster >= m_ClusterLimit) return false;
  // Numbering starts at 2: with 4096-byte clusters, cluster 5 lies 3 * 4096 = 12288 bytes past
  // m_DataOffset.
  offset = m_DataOffset + (cluster - 2) * m_ClusterSize;
  return true;
}

bool CFatClusterHeap::ReadCluster(uint64_t cluster, uint8_t* buffer, size_t size, uint64_t within) const {
  uint64_t offset = 0;
  if (buffer == nullptr || size == 0 || m_Device == nullptr || !ClusterOffset(cluster, offset)) return false;
  if (within > m_ClusterSize || size > m_ClusterSize - within) return false;
  return m_Device->ReadAt(offset + within, buffer, size);
}

bool CFatClusterHeap::ReadClusterRun(uint64_t first, uint64_t count, uint8_t* out, bool* zeros) const {
  uint64_t offset = 0;
  if (count == 0 || first + count - 1 >= m_ClusterLimit || !ClusterOffset(first, offset) || m_Device == nullptr) {
    if (zeros != nullptr) *zeros = false;
    return false;
  }
  return m_Device->ReadAt(offset, out, static_cast<size_t>(count * m_ClusterSize), zeros);
}

CClusterWindowReader CFatClusterHeap::Windows(ClusterSequence sequence, size_t windowBytes, size_t keepBytes) const {
  // The lambda holds this, so the heap must outlive the reader and stay in place.
  auto readRun = [this](uint64_t first, uint64_t count, uint8_t* out, bool* zeros) {
    return ReadClusterRun(first, count, out, zeros);
  };
  return CClusterWindowReader(readRun, m_ClusterSize, sequence, windowBytes, keepBytes);
}
