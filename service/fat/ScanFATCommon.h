#pragma once
// What the FAT16 and FAT32 scanners share: progress and record reporting, the bounded
// directory walk, the formatted sweep with its lost-folder naming, and the parent step.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "FatDirEntry.h"
#include "FatScannerBase.h"
#include "NSDeletedFileModel.h"

class CFatLongNameSweep;

class ScanFATCommon : public FatScannerBase {
 public:
  static bool InFileTimeRange(const uint8_t* entry) { return FatEntryTimesPlausible(entry); }

 protected:
  enum class Flavor { FAT16, FAT32 };
  explicit ScanFATCommon(Flavor flavor) : m_Flavor(flavor) {}

  // Walks one directory and every folder below it (intoDir of both scanners). live: reached
  // through live entries only (a deleted-file scan starts live). False when it was no folder.
  template <class Volume>
  bool WalkDirectory(Volume& volume, uint32_t cluster, const std::u32string& startDir, bool isRootDir,
                     bool parentDirIsDel, bool live = true);
  // One folder of that walk at `cluster` (for WalkFolders); false when not entered or its
  // first entry is not its own ".".
  template <class Volume>
  bool ReadFolder(Volume& volume, const PendingFolder& folder, uint32_t cluster, const FatWalkPath& path,
                  std::vector<PendingFolder>& found);
  // A walked folder's text for its records and progress calls; the serial tells one folder walk
  // from another, so the shared record's path is written only when the folder changes.
  struct WalkedFolder {
    std::optional<std::string> text;
    uint64_t serial;
  };
  WalkedFolder MakeWalkedFolder(const std::u32string& folder) { return {PathText(folder), ++m_FolderSerial}; }
  WalkedFolder MakeWalkedFolder(const FatWalkPath& folder) { return {folder.Utf8(), ++m_FolderSerial}; }
  // Reports one file entry found by a directory walk; entries[index] is the entry. longNames,
  // when given, names it from a cluster read out of its folder's order (entries: the cluster).
  template <class Volume>
  void ReportWalkedFile(Volume& volume, const uint8_t* entries, size_t index, const WalkedFolder& folder,
                        uint32_t startCluster, CFatLongNameSweep* longNames = nullptr);
  // Starts a deleted-file scan: the walk guard and what the orphan listing needs.
  void BeginDeletedScan();
  // After the walk, when it met a deleted folder whose entries go on past its contiguous run:
  // the deleted files in free clusters of the volume that hold a folder's later entries and
  // were read as no folder's, listed under the lost folder of the root. False when stopped.
  template <class Volume>
  bool ListOrphanedEntries(Volume& volume, const std::u32string& rootDir);
  template <class Volume>
  bool FormattedSweep(Volume& volume, const std::u32string& rootDir);
  template <class Volume>
  uint32_t ParentStep(Volume& volume, uint32_t intoCluster, uint32_t subCluster, std::u32string& sourcePath);

  // Name of a folder entry: its long name, else its widened 8.3 name.
  template <class Volume>
  static std::u32string EntryName(Volume& volume, const uint8_t* entries, size_t index);

  Flavor m_Flavor;
  FatTimeText m_TimeText;
  // The record every found file is written into in turn: its texts keep their room.
  NSDeletedFileModel m_Record;
  uint64_t m_FolderSerial = 0;
  uint64_t m_RecordFolder = 0;  // the serial of the folder text m_Record.Path holds
  // Deleted folders' clusters read by the walk, and whether one of them goes on elsewhere.
  std::unordered_set<uint32_t> m_DeletedFolderClusters;
  bool m_OrphansDue = false;
  // The last cluster of each such run: a long name may go on from its end into an orphan.
  std::vector<uint32_t> m_OpenRunEnds;
};
