/*
 * Steps through directory bytes with one position, pos, that carries over from window to window. A
 * set that does not fit in the current window leaves pos unmoved, and the next window is read with
 * the earlier bytes in front of it, so the visitor gets the set in one piece.
 */
#include "ExFatEntrySets.h"

#include "CExFATVolume.h"

bool ForEachExFatEntrySet(const CFatClusterHeap& heap, ClusterSequence clusters, const ExFatSetWalk& walk,
                          const std::function<bool(const ExFatEntrySet&)>& visit) {
  const uint64_t clusterSize = heap.ClusterSize();
  CClusterWindowReader reader = heap.Windows(clusters, walk.windowBytes);
  ClusterWindow window;
  uint64_t pos = walk.firstEntry * 32;  // byte position in the directory stream
  while (reader.Next(window)) {
    const uint64_t windowStart = window.firstIndex * clusterSize;
    const uint64_t windowEnd = windowStart + window.count * clusterSize;
    const bool last = window.firstIndex + window.count >= clusters.Size();
    while (pos < windowEnd) {
      if (pos + window.kept < windowStart) pos = windowStart;  // never before the bytes kept
      const uint64_t cluster = pos / clusterSize;
      // A position in the kept bytes lies before this window's first cluster and has no place in
      // its readable list.
      if (cluster >= window.firstIndex && !(*window.readable)[cluster - window.firstIndex]) {
        pos = (cluster + 1) * clusterSize;
        continue;
      }
      // With windowStart at 65536 and pos at 65504, the entry begins 32 bytes before window.data.
      const uint8_t* entry =
          pos >= windowStart ? window.data + (pos - windowStart) : window.data - static_cast<size_t>(windowStart - pos);
      unsigned secondaries = 0;
      const bool primary = (entry[0] & 0x40) == 0;
      if (primary) {
        secondaries = entry[1];
        if (secondaries > CExFATVolume::kMaxFileSecondaries) {
          if (walk.endOnOversizedSet) return false;
          secondaries = 0;
        }
      }
      // Three secondaries make 4 * 32 = 128 bytes; a lone secondary entry advances pos by 32.
      const uint64_t need = (1 + static_cast<uint64_t>(secondaries)) * 32;
      if (pos + need > windowEnd) {
        if (last) return true;
        break;  // the next window keeps these bytes in front of it
      }
      if (primary && !visit({entry, secondaries, cluster})) return false;
      pos += need;
    }
  }
  return true;
}
