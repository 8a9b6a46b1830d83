#pragma once
// Decoding of the data-run list of a non-resident attribute.

#include <cstddef>
#include <cstdint>
#include <vector>

struct tagDataRun_Entry {
  int64_t LCN = -1;       // first cluster on the volume; -1 for a sparse run
  uint64_t Clusters = 0;  // cluster count
  uint64_t StartVCN = 0;  // first virtual cluster of the run
  uint64_t LastVCN = 0;   // StartVCN + Clusters - 1
};

// Decodes `size` bytes of runs, appended to `out`. `vcnCount` is the attribute's VCN span
// (last - first + 1); `volumeClusters` is the number of clusters of the volume: a run outside
// it fails the decode. A run past the VCN span takes this list's runs out again; other failures
// keep the runs decoded so far.
bool DecodeDataRuns(const uint8_t* runs, size_t size, uint64_t vcnCount, uint64_t volumeClusters,
                    std::vector<tagDataRun_Entry>& out);
