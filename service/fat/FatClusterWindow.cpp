/*
 * Walks a cluster sequence window by window through one reused buffer: the kept tail of the
 * previous window lies first, the new clusters behind it. The pointers Next hands out lead into
 * the reader's own storage and hold only until the following call. A sequence made from a list
 * must keep that list alive as long.
 */
#include "FatClusterWindow.h"

#include <algorithm>
#include <cstring>

CClusterWindowReader::CClusterWindowReader(ClusterRunReader readRun, uint32_t clusterSize, ClusterSequence sequence,
                                           size_t windowBytes, size_t keepBytes)
    : m_ReadRun(std::move(readRun)), m_ClusterSize(clusterSize), m_Sequence(sequence) {
  // A 1 MiB window of 4096-byte clusters holds 256; a cluster larger than the window still gives
  // 1. Size 0 is only kept from dividing here, and Next refuses it.
  m_ClustersPerWindow = std::max<uint64_t>(1, windowBytes / std::max<uint32_t>(1, clusterSize));
  m_Keep = std::min<size_t>(keepBytes, static_cast<size_t>(m_ClustersPerWindow * clusterSize));
}

bool CClusterWindowReader::Next(ClusterWindow& window) {
  if (m_ClusterSize == 0 || m_NextIndex >= m_Sequence.Size()) return false;
  const uint64_t count = std::min<uint64_t>(m_ClustersPerWindow, m_Sequence.Size() - m_NextIndex);
  if (!m_Buffer) {
    // A short sequence (most directories) needs no more than its own clusters.
    const uint64_t clusters = std::min<uint64_t>(m_ClustersPerWindow, m_Sequence.Size());
    m_Buffer.reset(new uint8_t[m_Keep + static_cast<size_t>(clusters * m_ClusterSize)]);
    m_ZeroBytes = 0;
  } else {
    // Keep the tail of the previous window in front of this one.
    const size_t previousEnd = m_Keep + static_cast<size_t>(m_Readable.size() * m_ClusterSize);
    // Must come before ReadWindow: m_Readable still has the previous window's length, which tells
    // where its tail lies.
    std::memmove(m_Buffer.get(), m_Buffer.get() + previousEnd - m_Keep, m_Keep);
    m_Kept = m_Keep;
  }
  ReadWindow(m_NextIndex, count);
  window.data = m_Buffer.get() + m_Keep;
  window.kept = m_Kept;
  window.firstIndex = m_NextIndex;
  window.count = count;
  window.readable = &m_Readable;
  window.zeros = m_ZeroBytes != 0;
  m_NextIndex += count;
  return true;
}

void CClusterWindowReader::ReadWindow(uint64_t firstIndex, uint64_t count) {
  m_Readable.assign(count, 0);
  uint8_t* out = m_Buffer.get() + m_Keep;
  bool allZeros = true;
  uint64_t i = 0;
  while (i < count) {
    // Gather the longest run of consecutive cluster numbers.
    uint64_t run = 1;
    while (i + run < count && m_Sequence.At(firstIndex + i + run) == m_Sequence.At(firstIndex + i) + run) ++run;
    uint8_t* dst = out + i * m_ClusterSize;
    // m_ZeroBytes describes what the last window left here. At 8192 with 4096-byte clusters, a run
    // over clusters 0 and 1 may skip clearing, one reaching cluster 2 may not.
    bool zeros = (i + run) * m_ClusterSize <= m_ZeroBytes;
    if (m_ReadRun(m_Sequence.At(firstIndex + i), run, dst, &zeros)) {
      std::fill(m_Readable.begin() + static_cast<long>(i), m_Readable.begin() + static_cast<long>(i + run), 1);
      allZeros = allZeros && zeros;
    } else {
      // Even if the single reads succeed, the window no longer counts as a hole.
      allZeros = false;
      // Find out which clusters of the run are readable; the others read as zeros.
      for (uint64_t k = 0; k < run; ++k) {
        uint8_t* one = dst + k * m_ClusterSize;
        if (m_ReadRun(m_Sequence.At(firstIndex + i + k), 1, one, nullptr)) {
          m_Readable[i + k] = 1;
        } else {
          std::memset(one, 0, m_ClusterSize);
        }
      }
    }
    i += run;
  }
  m_ZeroBytes = allZeros ? static_cast<size_t>(count * m_ClusterSize) : 0;
}
