/*
 * Runs the two scans of a FAT16 volume, with the folder reading and the sweep left to
 * ScanFATCommon. The deleted-file scan starts either at the folder of the scan path or at the root
 * region, which is no cluster chain and so is read by intoFDT, which starts a separate walk for
 * each folder it enters. Both scans open their own volume object and, once it has opened, end with
 * ScanComplete even when stopped.
 */
#include "ScanFAT16.h"

#include "CFATVolume.h"
#include "FatDirEntry.h"
#include "NSScanDelegate.h"
#include "WideText.h"

void ScanFAT16::scan(const std::string& bsdName, const std::string& scanPath, const std::string& rootDir) {
  const std::u32string root = getWStringFromString(rootDir);
  CFATVolume volume(bsdName, root);
  if (!VolumeOpened(volume.m_bOpened)) return;
  ResetCounters();
  BeginDeletedScan();
  // The root region has no cluster (0): without a folder the walk starts there.
  const ScanStart start = ChooseScanStart(scanPath, root, 0, 0xFFEF,
                                          [&](const std::u32string& p) { return volume.GetClusterIndexFromPath(p); });
  if (!start.isRoot) {
    intoDir(volume, start.cluster, start.folder, false, false);
  } else {
    intoFDT(volume, root);
  }
  // Comes after the walk, which notes the clusters of the deleted folders it reads and the runs
  // whose end it did not see.
  if (!isStop) ListOrphanedEntries(volume, root);
  if (delegate != nullptr) delegate->ScanComplete();
}

bool ScanFAT16::formattedScan(const std::string& bsdName, const std::string& rootDir) {
  const std::u32string root = getWStringFromString(rootDir);
  CFATVolume volume(bsdName, root);
  if (!VolumeOpened(volume.m_bOpened)) return false;
  // A stopped sweep still ends the scan, as a stopped deep scan does; it answers false.
  const bool swept = FormattedSweep(volume, root);
  if (delegate != nullptr) delegate->ScanComplete();
  return swept;
}

bool ScanFAT16::intoFDT(CFATVolume& volume, const std::u32string& rootDir) {
  uint32_t count = 0;
  const std::vector<uint8_t> region = volume.ReadFDTData(count);
  if (region.empty()) return false;
  const std::u32string folder = rootDir + U"/";
  const WalkedFolder walked = MakeWalkedFolder(folder);
  for (size_t i = 0; i < count; ++i) {
    if (CheckStop()) break;
    const uint8_t* e = region.data() + i * 32;
    // A first byte of 0 ends the region's entries, so the slots after it are not looked at.
    if (e[0] == 0x00) break;
    const uint8_t attr = fatdir::Attr(e);
    if (attr == fatdir::kAttrVolumeLabel || attr == fatdir::kAttrLongName) continue;
    if (!(attr & fatdir::kAttrDirectory)) {
      ReportWalkedFile(volume, region.data(), i, walked, fatdir::FirstCluster(e));
      continue;
    }
    const std::u32string name = EntryName(volume, region.data(), i);
    if (name == U"." || name == U"..") continue;
    const std::u32string sub = folder + name + U"/";
    setProgress(FileRecordCount % 20000, sub);
    // A folder entry normally has size 0; one with a size is shown as progress but not entered.
    if (fatdir::Size(e) != 0) continue;
    // A deleted entry passes true, which makes the walk below it a stale one for the walk guard.
    // The folder is read at once, before the region's next entry.
    intoDir(volume, fatdir::ClusterLow(e), sub, false, fatdir::IsDeleted(e));
  }
  return true;
}

bool ScanFAT16::intoDir(CFATVolume& volume, uint32_t cluster, const std::u32string& startDir, bool isRootDir,
                        bool parentDirIsDel) {
  // The walk counts as live exactly when the parent is not deleted.
  return WalkDirectory(volume, cluster, startDir, isRootDir, parentDirIsDel, !parentDirIsDel);
}

uint32_t ScanFAT16::FindParentDir(CFATVolume& volume, uint32_t intoCluster, uint32_t subCluster,
                                  std::u32string& sourcePath) {
  return ParentStep(volume, intoCluster, subCluster, sourcePath);
}
