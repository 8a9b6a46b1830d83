#pragma once
// Walks the entry sets of exFAT directory clusters read in large windows. Every set is
// handled once, also when it runs over a cluster boundary.
#include <cstdint>
#include <functional>

#include "FatClusterHeap.h"

struct ExFatEntrySet {
  const uint8_t* entries = nullptr;  // the primary entry, then its secondaries
  unsigned secondaryCount = 0;
  uint64_t clusterIndex = 0;  // position in the sequence of the cluster it begins in
};

struct ExFatSetWalk {
  uint64_t firstEntry = 0;  // entries of the first cluster to step over
  // A primary entry with more secondaries than a file set can have: true ends the walk,
  // false steps over that entry alone.
  bool endOnOversizedSet = true;
  size_t windowBytes = CFatClusterHeap::kWindowBytes;
};

// visit is called for every primary entry (type bit 0x40 clear); it returns false to end
// the walk. Secondary entries met on their own are stepped over one at a time. Sets
// beginning in an unreadable cluster are skipped; a set running past the last cluster is
// dropped. Answers false when the walk ended early.
bool ForEachExFatEntrySet(const CFatClusterHeap& heap, ClusterSequence clusters, const ExFatSetWalk& walk,
                          const std::function<bool(const ExFatEntrySet&)>& visit);
