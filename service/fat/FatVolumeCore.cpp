/*
 * Opens a volume's device, works out where its FAT and cluster heap lie, and answers cluster and
 * chain requests from them. OpenBootSector comes first, then Place, which uses m_ClusterSize as it
 * stands, so the size must be set before it. Until Place sets m_bOpened, reads and walks answer
 * false or 0.
 */
#include "FatVolumeCore.h"

#include <algorithm>

bool CFatVolumeCore::ReadCluster(uint32_t cluster, uint8_t* buffer, uint32_t size) {
  return m_bOpened && m_Heap.ReadCluster(cluster, buffer, size);
}

bool CFatVolumeCore::ReadFAT(uint32_t cluster, uint32_t& value) {
  return m_bOpened && m_Table.ReadEntry(cluster, value);
}

bool CFatVolumeCore::OpenBootSector(const std::string& bsdName, uint8_t (&sector)[512]) {
  if (m_Device.IsOpen() || !m_Device.Open(bsdName)) return false;
  if (m_Device.ReadAt(0, sector, sizeof sector)) return true;
  m_Device.Close();
  return false;
}

// With 4096-byte clusters and 38912 bytes from the data area to the device's end, 9 whole clusters
// fit and the limit is 11: clusters 2 to 10 can be read.
uint64_t CFatVolumeCore::ClusterLimitOnDevice(uint64_t dataOffset) {
  const uint64_t deviceBytes = m_Device.Size();
  if (deviceBytes == 0 || m_ClusterSize == 0) return UINT64_MAX;  // a device that cannot tell its size
  const uint64_t start = dataOffset + GetVolumeOffset();
  if (start >= deviceBytes) return 2;
  return 2 + (deviceBytes - start) / m_ClusterSize;
}

void CFatVolumeCore::Place(uint64_t fatOffset, uint64_t fatBytes, unsigned entryWidth, uint64_t dataOffset,
                           uint64_t clusterLimit) {
  m_Table.Configure(&m_Device, fatOffset + GetVolumeOffset(), fatBytes, entryWidth, clusterLimit);
  // The FAT keeps the boot sector's count; only clusters the device holds can be read.
  m_Heap.Configure(&m_Device, dataOffset + GetVolumeOffset(), m_ClusterSize,
                   std::min(clusterLimit, ClusterLimitOnDevice(dataOffset)));
  m_bOpened = true;
}

bool CFatVolumeCore::WalkChain(uint32_t first, std::vector<uint32_t>& list, uint64_t size, uint64_t bound,
                               FatLinkClassifier classify) {
  if (!m_bOpened) return false;
  const uint64_t expected = size == 0 ? 0 : ClustersFor(size);
  // The result can be dropped because a failed walk takes back what it appended: a list that came
  // in empty is empty again.
  WalkFatChain(m_Table, first, list, expected, bound, classify);
  return !list.empty();
}

int CFatVolumeCore::LiveChainPercent(uint32_t first, uint64_t size, FatLinkClassifier classify) {
  if (!m_bOpened || size == 0) return 0;
  // A chain cut short by an unreadable entry before the expected count gives 0, as a broken one
  // does.
  const uint64_t expected = ClustersFor(size);
  // The size bounds the walk: no other bound is needed.
  return CountFatChain(m_Table, first, expected, expected, classify) == expected ? 100 : 0;
}
