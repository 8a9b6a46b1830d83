/*
 * Gives the FAT scanners their reporting, their choice of start folder and the bookkeeping that
 * limits repeated visits in a folder walk. BeginWalk clears the walk state; EnterDirectory then
 * claims a folder's clusters and pushes it, and LeaveDirectory pops the latest one. LeaveDirectory
 * must be called only after EnterDirectory returned non-zero, since a refused folder is not pushed
 * and the pop would remove its parent.
 */
#include "FatScannerBase.h"

#include <optional>

#include "NSDeletedFileModel.h"
#include "NSScanDelegate.h"
#include "ScanPathExists.h"
#include "WideText.h"

void FatScannerBase::setProgress(uint64_t count, const std::u32string& currentDir) {
  setProgress(count, 20000, currentDir);
}

void FatScannerBase::setProgress(uint64_t count, uint64_t total, const std::u32string& currentDir) {
  if (delegate != nullptr) delegate->ScanProgress(count, total, PathText(currentDir));
}

void FatScannerBase::ReportProgress(uint64_t count, uint64_t total, const std::optional<std::string>& currentDirText) {
  if (delegate != nullptr) delegate->ScanProgress(count, total, currentDirText);
}

std::string FatScannerBase::PathText(const std::u32string& path) {
  std::optional<std::string> text = w2a(path);
  if (text && !text->empty()) return *text;
  return getStringFromWChar(path);
}

void FatScannerBase::Report(const NSDeletedFileModel& record) {
  if (delegate == nullptr) return;
  delegate->ScanDeleteFileData(record);
  CountOne(FindFileCount);
}

bool FatScannerBase::VolumeOpened(bool opened) {
  if (!opened && delegate != nullptr) delegate->ScanFailure(kScanFailureNoDisk);
  return opened;
}

FatScannerBase::ScanStart FatScannerBase::ChooseScanStart(
    const std::string& scanPath, const std::u32string& root, uint32_t rootCluster, uint32_t maxCluster,
    const std::function<uint32_t(const std::u32string&)>& lookup) {
  ScanStart start{rootCluster, true, root};
  if (scanPath.empty() || !ScanPathExists(scanPath)) return start;
  const std::u32string path = getWStringFromString(scanPath);
  const uint32_t found = lookup(path);
  // Data clusters are numbered from 2 in FAT, so lower numbers name no folder; these cases fall
  // back to the root.
  if (found < 2 || found > maxCluster || found == rootCluster) return start;
  return {found, false, path + U"/"};
}

void FatScannerBase::BeginWalk() {
  m_Walking.clear();
  m_OnPath.clear();
  m_LiveWalked.clear();
  m_StaleWalks.clear();
}

bool FatScannerBase::Claim(uint32_t cluster, bool live) {
  if (live) return m_LiveWalked.insert(cluster).second;
  // A live cluster is granted once per walk, a stale one up to kMaxStaleWalks times.
  return ++m_StaleWalks[cluster] <= kMaxStaleWalks;
}

uint64_t FatScannerBase::EnterDirectory(ClusterSequence clusters, bool live) {
  if (clusters.Size() == 0) return 0;
  const auto first = static_cast<uint32_t>(clusters.At(0));
  if (m_OnPath.contains(first)) return 0;
  // Claiming stops at the first refusal: live clusters 5, 6, 7 with 7 already walked give 2, and
  // the caller may walk only those two.
  uint64_t taken = 0;
  while (taken < clusters.Size() && Claim(static_cast<uint32_t>(clusters.At(taken)), live)) ++taken;
  if (taken == 0) return 0;
  m_Walking.push_back({first, live});
  m_OnPath.insert(first);
  return taken;
}

void FatScannerBase::LeaveDirectory() {
  if (m_Walking.empty()) return;
  m_OnPath.erase(m_Walking.back().cluster);
  m_Walking.pop_back();
}
