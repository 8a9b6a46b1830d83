/*
 * Reads a found file's bytes from a FAT-family volume into a new file, into memory or through a
 * reader of blocks. All three ways first mask the recorded size, then let PlanFatRecovery choose
 * between a run of clusters and a FAT chain, then have FatPlanOnVolume check that plan against the
 * volume. No file data is read and no target created before both steps pass. CopyFatFile then
 * feeds the save and the in-memory read in file order, while the block reader looks up its
 * clusters itself.
 */
#include "FatRecoveryPlan.h"

#include <algorithm>
#include <memory>

#include "CExFATVolume.h"
#include "CFAT32Volume.h"
#include "CFATVolume.h"
#include "NSDeletedFileModel.h"
#include "WideText.h"

namespace {
constexpr uint64_t kFormattedScanMode = 2;
constexpr uint64_t kLowestChainedFormattedCluster = 128;
}  // namespace

template <class Volume>
FatRecoveryPlan PlanFatRecovery(Volume& volume, const NSDeletedFileModel& model, uint64_t scanModel, uint64_t size,
                                bool runForLowFormattedCluster) {
  FatRecoveryPlan plan;
  plan.clusterCount = volume.ClustersFor(size);
  plan.runFirst = model.StartCluster;
  const bool runMode = scanModel == kFormattedScanMode || model.PerRecoverSuccess == 0;
  const bool lowFormatted = runForLowFormattedCluster && scanModel == kFormattedScanMode &&
                            model.StartCluster < kLowestChainedFormattedCluster;
  // These files are read as consecutive clusters from runFirst, without following a chain. Here
  // located says only that a way to read was chosen; whether the run fits the volume is left to
  // FatPlanOnVolume. An empty file ends here too, so no chain is asked for.
  if (runMode || model.DeleteMark || lowFormatted || size == 0) {
    plan.located = true;
    return plan;
  }
  plan.useChain = true;
  // The chain lookup takes a 32-bit cluster number. The cast would cut a larger start down to some
  // other cluster, so the plan is returned with located still false.
  if (model.StartCluster > UINT32_MAX) return plan;
  volume.GetFileClusterList(static_cast<uint32_t>(model.StartCluster), plan.chain, size);
  // A chain that does not match the size would give another file's bytes or too few.
  plan.located = plan.chain.size() == plan.clusterCount;
  return plan;
}

bool FatPlanOnVolume(const CFatClusterHeap& heap, const FatRecoveryPlan& plan, uint64_t bytes) {
  // Rounded up to whole clusters: 10,000 bytes in 4,096-byte clusters need (10,000 + 4,095) /
  // 4,096 = 3. The plan's own count caps it.
  const uint64_t needed = std::min<uint64_t>(plan.clusterCount, (bytes + heap.ClusterSize() - 1) / heap.ClusterSize());
  if (needed == 0) return true;
  if (!plan.useChain) return heap.HoldsRun(plan.runFirst, needed);
  for (uint64_t i = 0; i < needed && i < plan.chain.size(); ++i) {
    if (!heap.HoldsRun(plan.chain[i], 1)) return false;
  }
  return true;
}

FatCopyResult CopyFatFile(const CFatClusterHeap& heap, const FatRecoveryPlan& plan, uint64_t size,
                          const std::function<bool(const uint8_t*, size_t, uint64_t)>& sink,
                          const std::function<void(uint64_t done)>& clusterDone) {
  const uint64_t clusterSize = heap.ClusterSize();
  // Only the clusters that hold the wanted bytes are read.
  ClusterSequence clusters = plan.Sequence();
  clusters.count = std::min<uint64_t>(clusters.count, (size + clusterSize - 1) / clusterSize);
  CClusterWindowReader reader = heap.Windows(clusters, CFatClusterHeap::kWindowBytes, 0);
  ClusterWindow window;
  uint64_t done = 0;
  while (done < size && reader.Next(window)) {
    for (uint64_t k = 0; k < window.count; ++k) {
      // The whole window is checked before sink sees any of it, so an unreadable cluster fails the
      // copy without handing on that window's readable part.
      if (!(*window.readable)[k]) return FatCopyResult::ReadFailed;
    }
    // The last cluster may be only partly filled: 10,000 bytes read as one window of three
    // 4,096-byte clusters take 10,000 of its 12,288 bytes.
    const uint64_t length = std::min<uint64_t>(window.count * clusterSize, size - done);
    if (!sink(window.data, static_cast<size_t>(length), done)) return FatCopyResult::SinkFailed;
    for (uint64_t k = 0; k < window.count && done < size; ++k) {
      done = std::min<uint64_t>(done + clusterSize, size);
      clusterDone(done);
    }
  }
  // A reader that runs out of windows before size bytes were delivered counts as a failed read; a
  // size of 0 is Done without a call to sink.
  return done == size ? FatCopyResult::Done : FatCopyResult::ReadFailed;
}

template <class Volume>
void RecoverFatFile(Volume& volume, const NSDeletedFileModel& model, uint64_t scanModel, const std::string& savePath,
                    const RecoveryProgressHandler& handlerProgress, const RecoveryEndHandler& handler,
                    const std::atomic<bool>& stop, uint64_t sizeMask, bool runForLowFormattedCluster) {
  // The file's clusters are checked against the volume before the target exists: a save that
  // cannot succeed leaves no file behind.
  const uint64_t size = model.FileSize & sizeMask;
  const FatRecoveryPlan plan = PlanFatRecovery(volume, model, scanModel, size, runForLowFormattedCluster);
  if (!plan.located) return handler(kRecoveryNoInfo);
  // A start cluster or a size that leaves the volume (or the device) cannot be read back.
  if (!FatPlanOnVolume(volume.Heap(), plan, size)) return handler(kRecoveryReadFailed);
  CRecoveryTarget target;
  if (!target.Create(savePath)) return handler(target.FailureText());
  bool stopped = false;
  const FatCopyResult result = CopyFatFile(
      volume.Heap(), plan, size,
      [&](const uint8_t* data, size_t length, uint64_t offset) {
        // A stop and a failed write both make the sink return false and come back as SinkFailed,
        // so this flag records which it was and is tested first below.
        stopped = stop.load();
        return !stopped && target.WriteAt(data, length, offset);
      },
      [&](uint64_t done) {
        if (handlerProgress) handlerProgress(size, done);
      });
  std::optional<std::string> failure;
  if (stopped)
    failure = kRecoveryStopped;
  else if (result == FatCopyResult::SinkFailed)
    failure = target.FailureText();
  else if (result != FatCopyResult::Done)
    failure = kRecoveryReadFailed;
  else if (!target.Commit())
    failure = target.FailureText();
  // Nothing of a failed save is left when its end is reported.
  target.Discard();
  handler(failure);
}

template <class Volume>
std::optional<std::vector<uint8_t>> ReadFatFileData(const NSDeletedFileModel& model, const std::string& bsdName,
                                                    const std::string& rootDir, uint64_t scanModel, uint64_t limit,
                                                    uint64_t sizeMask, bool runForLowFormattedCluster) {
  if (bsdName.empty() || rootDir.empty()) return std::nullopt;
  Volume volume(bsdName, getWStringFromString(rootDir));
  if (!volume.m_bOpened) return std::nullopt;
  // A 32-bit mask drops the upper half of the recorded size: 0x100000010 becomes 0x10.
  const uint64_t size = model.FileSize & sizeMask;
  const FatRecoveryPlan plan = PlanFatRecovery(volume, model, scanModel, size, runForLowFormattedCluster);
  // A limit of 0, or one at or above the size, means the whole file. The plan is still made for
  // the full size, so even a short preview fails when the chain does not match the whole file.
  const uint64_t wanted = limit != 0 && limit < size ? limit : size;
  if (!plan.located || !FatPlanOnVolume(volume.Heap(), plan, wanted)) return std::nullopt;
  // Taken at its whole size at once (its clusters lie on the device): grown as it arrived, a large
  // file took up to twice its size while it moved into each larger block.
  std::vector<uint8_t> data(static_cast<size_t>(wanted));
  const FatCopyResult result = CopyFatFile(
      volume.Heap(), plan, wanted,
      [&](const uint8_t* bytes, size_t length, uint64_t offset) {
        std::copy_n(bytes, length, data.begin() + static_cast<ptrdiff_t>(offset));
        return true;
      },
      [](uint64_t) {});
  if (result != FatCopyResult::Done) return std::nullopt;
  return data;
}

template <class Volume>
FileBytesAt OpenFatFileBytesAt(const NSDeletedFileModel& model, const std::string& bsdName, const std::string& rootDir,
                               uint64_t scanModel, uint64_t sizeMask, bool runForLowFormattedCluster) {
  if (bsdName.empty() || rootDir.empty()) return {};
  // The returned reader outlives this call, so it shares ownership of the volume and the plan and
  // keeps both alive.
  auto volume = std::make_shared<Volume>(bsdName, getWStringFromString(rootDir));
  if (!volume->m_bOpened) return {};
  const uint64_t size = model.FileSize & sizeMask;
  auto plan =
      std::make_shared<FatRecoveryPlan>(PlanFatRecovery(*volume, model, scanModel, size, runForLowFormattedCluster));
  if (!plan->located || !FatPlanOnVolume(volume->Heap(), *plan, size)) return {};
  // A block spans clusters, or is a part of one: only its bytes are read.
  return KeepingLastBlock(size, kFileBlockBytes, [volume, plan, size](uint64_t index, uint8_t* into) {
    const ClusterSequence clusters = plan->Sequence();
    const CFatClusterHeap& heap = volume->Heap();
    const uint64_t clusterBytes = heap.ClusterSize();
    const uint64_t start = index * kFileBlockBytes;
    if (clusterBytes == 0 || start >= size) return false;
    const uint64_t end = std::min(size, start + kFileBlockBytes);
    for (uint64_t at = start; at < end;) {
      // With 4,096-byte clusters, file offset 10,000 lies in cluster 2 of the sequence at byte
      // 1,808, so at most 2,288 bytes come from it before the loop moves to the next cluster.
      const uint64_t cluster = at / clusterBytes, within = at % clusterBytes;
      const uint64_t count = std::min(clusterBytes - within, end - at);
      if (cluster >= clusters.Size() ||
          !heap.ReadCluster(clusters.At(cluster), into + (at - start), static_cast<size_t>(count), within))
        return false;
      at += count;
    }
    return true;
  });
}

#define MIRENDALE_FAT_RECOVERY(Volume)                                                                               \
  template void RecoverFatFile<Volume>(Volume&, const NSDeletedFileModel&, uint64_t, const std::string&,             \
                                       const RecoveryProgressHandler&, const RecoveryEndHandler&,                    \
                                       const std::atomic<bool>&, uint64_t, bool);                                    \
  template std::optional<std::vector<uint8_t>> ReadFatFileData<Volume>(                                              \
      const NSDeletedFileModel&, const std::string&, const std::string&, uint64_t, uint64_t, uint64_t, bool);        \
  template FileBytesAt OpenFatFileBytesAt<Volume>(const NSDeletedFileModel&, const std::string&, const std::string&, \
                                                  uint64_t, uint64_t, bool);
// The templates are defined here and only declared in the header, so each volume type used with
// them from another source file needs a line here; without it the program does not link.
MIRENDALE_FAT_RECOVERY(CFATVolume)
MIRENDALE_FAT_RECOVERY(CFAT32Volume)
MIRENDALE_FAT_RECOVERY(CExFATVolume)
#undef MIRENDALE_FAT_RECOVERY
