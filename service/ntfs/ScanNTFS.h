#pragma once
// NTFS deleted-file and formatted scans: walk the MFT, rebuild folder paths, estimate
// recoverability from the cluster bitmap, rename recycle-bin files, report to the delegate.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "CBitmapDataManager.h"
#include "RecycleParse.h"
#include "NSDeletedFileModel.h"
#include "ScannerBase.h"
#include "TimeFormat.h"

class CNTFSVolume;
class CFileRecord;
class NTFSFolderCache;
class CAttr_FileName;

// PerRecoverSuccess of every file of the formatted scan: no estimate is made there.
inline constexpr int64_t kFormattedRecoverEstimate = 4294967295;

class ScanNTFS : public ScannerBase {
 public:
  ScanNTFS() = default;

  // Deleted-file scan of the volume `bsdName` mounted at `rootDir`; with a `scanPath` below
  // the root folder only the files under that folder are reported.
  void scan(const std::string& bsdName, const std::string& scanPath, const std::string& rootDir);
  // Records past the current MFT, up to the volume's end, that still carry "FILE": files of
  // before a format, without the file system's own files. Their paths start with `rootDir`, the
  // volume's root folder.
  void formattedScan(const std::string& bsdName, const std::string& rootDir);
  void setProgress(uint64_t done, uint64_t total, const std::optional<std::string>& currentDir);

 private:
  // Positions [first, first + count) of old files the formatted scan reads again.
  struct RecordRun {
    uint64_t first;
    uint64_t count;
  };
  // The formatted scan's first pass from `index` on: remembers the folders by their own numbers
  // and reports the files whose folder path is settled; the positions of the others go into
  // `runs`. Answers where it ended (`end`, a stop, or the position that found no room in the runs).
  uint64_t FindOldRecords(const CNTFSVolume& volume, CFileRecord& record, NTFSFolderCache& folders, uint64_t index,
                          uint64_t end, std::vector<RecordRun>& runs, const std::u32string& rootDir);
  // The end of the stretch the second pass reads from run `first` on: the runs that follow it
  // with at most `gap` positions between each and the next.
  static uint64_t JoinedRunsEnd(const std::vector<RecordRun>& runs, size_t first, uint64_t gap);
  // Its second pass: the files of those runs, with the folders then known.
  void ReportOldRecords(const CNTFSVolume& volume, CFileRecord& record, NTFSFolderCache& folders,
                        const std::vector<RecordRun>& runs, const std::u32string& rootDir);
  // One parsed record of the formatted scan, its folders known through `folders`. With
  // `mayWait`, a file whose folder path may still grow is not reported: answers true for it.
  bool ReportFormattedRecord(const CNTFSVolume& volume, uint64_t index, const CFileRecord& record,
                             NTFSFolderCache& folders, const std::u32string& rootDir, bool mayWait);
  // The formatted scan's progress: positions looked at by the first pass and read again by the
  // second, against the volume's positions and those to read again found so far.
  void CountPositions(uint64_t count);
  void ReportPositions();
  struct FolderPath {
    std::u32string path;    // outermost first, each name followed by "\"
    bool metStart = false;  // the walk passed the start folder
    bool whole = true;      // false when a stop cut the walk
    bool open = false;      // formatted: it ended at a folder not seen (yet)
    bool system = false;    // formatted: it ended at a folder of the file system's own
  };
  FolderPath BuildFolderPath(const CFileRecord& record, NTFSFolderCache& folders, uint64_t startFolder,
                             uint64_t recordCount, bool formatted);
  // A file's folder path and its text (`prefix` and the path, as UTF-8), kept per parent folder:
  // the walk up from a folder gives the same folders for every file in it (the file itself
  // could only end the walk, as a record that is no folder does anyway).
  struct KnownFolder {
    FolderPath folder;
    std::string text;
  };
  const KnownFolder& FolderOf(const CFileRecord& record, NTFSFolderCache& folders, uint64_t startFolder,
                              uint64_t recordCount, bool formatted, const std::u32string& prefix);
  // Starts a scan: no folder known, time texts in the zone of now.
  void BeginRecords();
  void ForgetFolderPaths();
  void ScanRecord(const CNTFSVolume& volume, CFileRecord& record, uint64_t index, uint64_t count, uint64_t startFolder,
                  NTFSFolderCache& folders, const std::u32string& rootDir);
  // The record name's UTF-8 into m_ProgressText, for the progress and the record.
  void NameText(const CAttr_FileName& fileName);
  // m_Record for a found file, its name taken from m_ProgressText.
  const NSDeletedFileModel& FillRecord(const CFileRecord& record, uint64_t index, const KnownFolder& known,
                                       uint64_t size, int64_t estimate);

  RecycleParse m_RecycleParse;
  CBitmapDataManager m_BitmapDataManager;

  // Bytes of folder paths kept; past the limit, paths are built per file again.
  static constexpr size_t kKnownFolderBytes = size_t{64} << 20;
  std::unordered_map<uint64_t, KnownFolder> m_KnownFolders;
  size_t m_KnownBytes = 0;
  // The kept folder last met per slot of parent numbers: most files find theirs here, without
  // a search of the map (whose entries stay where they are until it is cleared).
  struct FolderSlot {
    uint64_t parent = 0;
    const KnownFolder* folder = nullptr;
  };
  static constexpr size_t kFolderSlots = 4096;
  std::array<FolderSlot, kFolderSlots> m_FolderSlots;  // cleared by BeginRecords
  KnownFolder m_Unkept;
  struct Positions {
    uint64_t done = 0;
    uint64_t total = 0;
    uint64_t step = 1;  // progress is reported each time this many more are done
  };
  Positions m_Positions;
  LocalTimeText m_TimeText;
  // The record every found file is written into in turn, and the progress text: their texts keep
  // their room.
  NSDeletedFileModel m_Record;
  std::optional<std::string> m_ProgressText;
};
