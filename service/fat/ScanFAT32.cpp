/*
 * Runs the two scans of a FAT32 volume through the walk and sweep of ScanFATCommon. The root is an
 * ordinary cluster chain here, so one intoDir call serves both a scan path and the root. Both
 * scans need the volume to open first and then end with ScanComplete, stopped or not.
 */
#include "ScanFAT32.h"

#include "CFAT32Volume.h"
#include "NSScanDelegate.h"
#include "WideText.h"

void ScanFAT32::scan(const std::string& bsdName, const std::string& scanPath, const std::string& rootDir) {
  const std::u32string root = getWStringFromString(rootDir);
  CFAT32Volume volume(bsdName, root);
  if (!VolumeOpened(volume.m_bOpened)) return;
  ResetCounters();
  BeginDeletedScan();
  const ScanStart start = ChooseScanStart(scanPath, root, volume.m_RootCluster, 0x0FFFFFEF,
                                          [&](const std::u32string& p) { return volume.GetClusterIndexFromPath(p); });
  // isRoot matters: the first cluster of any other folder must begin with a "." entry that names
  // it, which a root does not have.
  intoDir(volume, start.cluster, start.folder, start.isRoot, false);
  if (!isStop) ListOrphanedEntries(volume, root);
  if (delegate != nullptr) delegate->ScanComplete();
}

void ScanFAT32::formattedScan(const std::string& bsdName, const std::string& rootDir) {
  const std::u32string root = getWStringFromString(rootDir);
  CFAT32Volume volume(bsdName, root);
  if (!VolumeOpened(volume.m_bOpened)) return;
  // A stopped sweep still ends the scan, as a stopped deep scan does.
  FormattedSweep(volume, root);
  if (delegate != nullptr) delegate->ScanComplete();
}

bool ScanFAT32::intoDir(CFAT32Volume& volume, uint32_t cluster, const std::u32string& startDir, bool isRootDir,
                        bool parentDirIsDel) {
  return WalkDirectory(volume, cluster, startDir, isRootDir, parentDirIsDel, !parentDirIsDel);
}

uint32_t ScanFAT32::FindParentDir(CFAT32Volume& volume, uint32_t intoCluster, uint32_t subCluster,
                                  std::u32string& sourcePath) {
  return ParentStep(volume, intoCluster, subCluster, sourcePath);
}
