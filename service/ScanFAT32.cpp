/*
 * Opens a FAT32 volume for the length of one call and reports the outcome to the delegate, if one
 * is set. A deleted-file scan walks directories from a start cluster; a formatted scan sweeps the
 * volume instead. A volume that does not open ends in ScanFailure alone.
 */
#include "ScanFAT32.h"

#include "CFAT32Volume.h"
#include "NSScanDelegate.h"
#include "ScanPathExists.h"
#include "WideText.h"

void ScanFAT32::scan(const std::string& bsdName, const std::string& scanPath, const std::string& rootDir) {
  const std::u32string root = getWStringFromString(rootDir);
  CFAT32Volume volume(bsdName, root);
  if (!volume.m_bOpened) {
    if (delegate != nullptr) delegate->ScanFailure(kScanFailureNoDisk);
    return;
  }
  ResetCounters();
  BeginWalk();
  uint32_t start = volume.m_RootCluster;
  const std::u32string path = getWStringFromString(scanPath);
  if (!scanPath.empty() && ScanPathExists(scanPath)) {
    const uint32_t found = volume.GetClusterIndexFromPath(path);
    // Clusters 0 and 1 and those from 0x0FFFFFF0 up hold no FAT32 data, so such a result leaves
    // the walk at the root.
    if (found >= 2 && found <= 0x0FFFFFEF) start = found;
  }
  if (start == volume.m_RootCluster) {
    intoDir(volume, start, root, true, false);
  } else {
    // The walk gets its folder with a closing slash: "/Volumes/A/docs" goes in as
    // "/Volumes/A/docs/".
    intoDir(volume, start, path + U"/", false, false);
  }
  if (delegate != nullptr) delegate->ScanComplete();
}

void ScanFAT32::formattedScan(const std::string& bsdName, const std::string& rootDir) {
  const std::u32string root = getWStringFromString(rootDir);
  CFAT32Volume volume(bsdName, root);
  if (!volume.m_bOpened) {
    if (delegate != nullptr) delegate->ScanFailure(kScanFailureNoDisk);
    return;
  }
  // Completion is told only when the sweep returns true.
  if (FormattedSweep(volume, root) && delegate != nullptr) delegate->ScanComplete();
}

bool ScanFAT32::intoDir(CFAT32Volume& volume, uint32_t cluster, const std::u32string& startDir, bool isRootDir,
                        bool parentDirIsDel) {
  return WalkDirectory(volume, cluster, startDir, isRootDir, parentDirIsDel);
}

uint32_t ScanFAT32::FindParentDir(CFAT32Volume& volume, uint32_t intoCluster, uint32_t subCluster,
                                  std::u32string& sourcePath) {
  return ParentStep(volume, intoCluster, subCluster, sourcePath);
}
