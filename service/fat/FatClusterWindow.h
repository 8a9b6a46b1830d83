#pragma once
// Reads a sequence of clusters in large windows: consecutive cluster numbers are read
// with one positioned read. The last bytes of the previous window stay in front of the
// current one, so an entry set or a long name that began there can still be read.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A list of clusters, or the run first, first + 1, ... of count clusters.
struct ClusterSequence {
  const std::vector<uint32_t>* list = nullptr;
  uint64_t first = 0;
  uint64_t count = 0;
  static ClusterSequence Of(const std::vector<uint32_t>& clusters) { return {&clusters, 0, clusters.size()}; }
  static ClusterSequence Run(uint64_t first, uint64_t count) { return {nullptr, first, count}; }
  uint64_t Size() const { return count; }
  uint64_t At(uint64_t i) const { return list != nullptr ? (*list)[i] : first + i; }
};

// Reads `count` consecutive clusters from `first` into out; false when any byte is missing.
// zeros: on entry whether out holds only zeros already, on return whether it does after the read
// (a hole of a sparse image: a sweep of one leaves its zeroed window as it is).
using ClusterRunReader = std::function<bool(uint64_t first, uint64_t count, uint8_t* out, bool* zeros)>;

struct ClusterWindow {
  const uint8_t* data = nullptr;  // first cluster of the window; `kept` bytes before it are valid too
  size_t kept = 0;
  uint64_t firstIndex = 0;                         // position of the first cluster in the sequence
  uint64_t count = 0;                              // clusters in the window
  const std::vector<uint8_t>* readable = nullptr;  // per cluster of the window: 1 when it was read
  bool zeros = false;  // every cluster was read and holds only zeros (a hole of a sparse image)
};

class CClusterWindowReader {
 public:
  CClusterWindowReader(ClusterRunReader readRun, uint32_t clusterSize, ClusterSequence sequence, size_t windowBytes,
                       size_t keepBytes);
  // Reads the next window; false at the end of the sequence.
  bool Next(ClusterWindow& window);

 private:
  void ReadWindow(uint64_t firstIndex, uint64_t count);

  ClusterRunReader m_ReadRun;
  uint32_t m_ClusterSize;
  ClusterSequence m_Sequence;
  uint64_t m_ClustersPerWindow;
  size_t m_Keep;
  uint64_t m_NextIndex = 0;
  size_t m_Kept = 0;
  // Left uninitialised: every byte a window shows was read (or zeroed) first, and clearing each
  // folder's buffer before reading into it cost a tenth of a folder walk.
  std::unique_ptr<uint8_t[]> m_Buffer;
  std::vector<uint8_t> m_Readable;
  size_t m_ZeroBytes = 0;  // bytes from the window's start known to hold only zeros
};
