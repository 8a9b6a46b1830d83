/*
 * Walks a directory window by window, passing each readable cluster to visit until it returns
 * false.
 */
#include "FatDirectoryClusters.h"

void ForEachDirectoryCluster(const CFatClusterHeap& heap, ClusterSequence clusters,
                             const std::function<bool(const FatDirectoryCluster&)>& visit) {
  const uint32_t clusterSize = heap.ClusterSize();
  CClusterWindowReader reader = heap.Windows(clusters);
  ClusterWindow window;
  while (reader.Next(window)) {
    for (uint64_t k = 0; k < window.count; ++k) {
      if (!(*window.readable)[k]) continue;
      FatDirectoryCluster cluster;
      cluster.index = window.firstIndex + k;
      cluster.entries = window.data - window.kept;
      // With 64 bytes kept and 4,096-byte clusters, cluster k = 1 has (64 + 4,096) / 32 = 130
      // entries before it.
      cluster.before = (window.kept + k * clusterSize) / 32;
      cluster.count = clusterSize / 32;
      if (!visit(cluster)) return;
    }
  }
}
