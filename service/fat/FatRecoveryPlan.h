#pragma once
// Which clusters hold a found file and how to read them, for the FAT-family writers.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FatClusterHeap.h"
#include "FileBytesAt.h"
#include "RecoveryTarget.h"
#include "RecoveryTypes.h"

class NSDeletedFileModel;

struct FatRecoveryPlan {
  bool located = false;         // false: the clusters of the file cannot be told
  std::vector<uint32_t> chain;  // list mode along a FAT chain
  uint64_t runFirst = 0;        // otherwise the run runFirst, runFirst + 1, ...
  uint64_t clusterCount = 0;    // clusters the file's size needs
  bool useChain = false;
  ClusterSequence Sequence() const {
    return useChain ? ClusterSequence::Of(chain) : ClusterSequence::Run(runFirst, clusterCount);
  }
};

// Scan mode 2 (formatted scan), or no estimate of success: the run from the first cluster.
// Otherwise a deleted file is read as a run and a live one along its chain, which must
// have exactly the clusters its size needs.
template <class Volume>
FatRecoveryPlan PlanFatRecovery(Volume& volume, const NSDeletedFileModel& model, uint64_t scanModel, uint64_t size,
                                bool runForLowFormattedCluster);

// True when the clusters that hold the first `bytes` bytes of the plan all lie on the volume
// and its device; checked before anything is read or created.
bool FatPlanOnVolume(const CFatClusterHeap& heap, const FatRecoveryPlan& plan, uint64_t bytes);

// Reads the plan's clusters in large windows and hands the file's bytes to sink in
// order: sink(bytes, length, file offset). A cluster that cannot be read fails the read.
enum class FatCopyResult { Done, ReadFailed, SinkFailed };
FatCopyResult CopyFatFile(const CFatClusterHeap& heap, const FatRecoveryPlan& plan, uint64_t size,
                          const std::function<bool(const uint8_t*, size_t, uint64_t)>& sink,
                          const std::function<void(uint64_t done)>& clusterDone);

// The recovery operation shared by the three FAT-family writers, on an opened volume. `stop` is
// looked at before each window is written.
template <class Volume>
void RecoverFatFile(Volume& volume, const NSDeletedFileModel& model, uint64_t scanModel, const std::string& savePath,
                    const RecoveryProgressHandler& handlerProgress, const RecoveryEndHandler& handler,
                    const std::atomic<bool>& stop, uint64_t sizeMask, bool runForLowFormattedCluster);

// The data operation: the whole file, or its first `limit` bytes; nullopt on any failure.
template <class Volume>
std::optional<std::vector<uint8_t>> ReadFatFileData(const NSDeletedFileModel& model, const std::string& bsdName,
                                                    const std::string& rootDir, uint64_t scanModel, uint64_t limit,
                                                    uint64_t sizeMask, bool runForLowFormattedCluster);

// Bytes of the found file at any offset, read cluster by cluster on the volume opened once.
// Empty when the volume does not open or the file's clusters cannot be told.
template <class Volume>
FileBytesAt OpenFatFileBytesAt(const NSDeletedFileModel& model, const std::string& bsdName, const std::string& rootDir,
                               uint64_t scanModel, uint64_t sizeMask, bool runForLowFormattedCluster);
