#pragma once
// Visits the clusters of a FAT16/FAT32 directory in large windows. Entries of a visited
// cluster are entries[before .. before + clusterSize / 32); the entries in front of them
// (the end of the previous cluster) are there for a long name that began before.
#include <cstdint>
#include <functional>

#include "FatClusterHeap.h"

struct FatDirectoryCluster {
  uint64_t index = 0;  // position in the directory's cluster list
  const uint8_t* entries = nullptr;
  size_t before = 0;  // entries in front of the cluster's first one
  size_t count = 0;   // entries of the cluster
  const uint8_t* Entry(size_t i) const { return entries + (before + i) * 32; }
};

// visit returns false to end the walk. Unreadable clusters are not visited.
void ForEachDirectoryCluster(const CFatClusterHeap& heap, ClusterSequence clusters,
                             const std::function<bool(const FatDirectoryCluster&)>& visit);
