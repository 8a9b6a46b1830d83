#include "ScanNTFS.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <unordered_set>

#include "CFileRecord.h"
#include "CNTFSVolume.h"
#include "NSScanDelegate.h"
#include "NTFSFolderCache.h"
#include "NTFSRecordWindow.h"
#include "TimeFormat.h"
#include "WideText.h"

namespace {

// Folder trees deeper than this are taken as corrupt (a parent cycle the visited set missed
// cannot exist, but the bound also keeps paths of sane length).
constexpr size_t kMaxFolderDepth = 1024;

// The formatted scan reads the volume in windows this large, near the speed of a plain read.
constexpr size_t kFormattedWindowBytes = size_t{4} << 20;
uint64_t RecordsPerWindow(const CNTFSVolume& volume) {
  return std::max<uint64_t>(1, kFormattedWindowBytes / volume.m_FileRecordSize);
}
// Runs of positions that the formatted scan reads again in its second pass; a volume with more
// is done in parts, each knowing the folders found up to its end.
constexpr size_t kMaxRecordRuns = size_t{1} << 20;

std::string Utf8(const std::u32string& text) { return getStringFromWChar(text); }

// The root folder with its trailing "/", whether it was given with one or not: the folders of
// a path follow it.
std::u32string RootFolder(const std::string& rootDir) {
  std::u32string root = getWStringFromString(rootDir);
  if (!root.empty() && root.back() != U'/') root += U'/';
  return root;
}

// Records 0 to 15 are the file system's own ($MFT, $MFTMirr, $LogFile, ...): copies of them lie
// in a mirror and in an old MFT alike. Records before NTFS 3.1 do not say their number.
bool IsSystemRecord(const CFileRecord& record) {
  const std::optional<uint32_t> number = record.GetHeaderNumber();
  return number && *number < ntfs::kFirstUserRecord;
}

}  // namespace

void ScanNTFS::setProgress(uint64_t done, uint64_t total, const std::optional<std::string>& currentDir) {
  if (delegate) delegate->ScanProgress(done, total, currentDir);
}

ScanNTFS::FolderPath ScanNTFS::BuildFolderPath(const CFileRecord& record, NTFSFolderCache& folders,
                                               uint64_t startFolder, uint64_t recordCount, bool formatted) {
  Pause();
  FolderPath result;
  std::unordered_set<uint64_t> visited{record.GetFileReference()};
  uint64_t parent = record.GetParentRef();
  while (visited.size() <= kMaxFolderDepth) {
    if (isStop) {
      result.whole = false;
      break;
    }
    if (parent == startFolder) result.metStart = true;
    if (parent == ntfs::kNoReference || parent == ntfs::kMFTRecordRoot) break;
    if (formatted && parent < ntfs::kFirstUserRecord) {
      result.system = true;  // below $Extend, of an old MFT
      break;
    }
    if (formatted ? parent < recordCount : parent > recordCount) break;
    if (!visited.insert(parent).second) break;  // a cycle: keep the folders found so far
    const NTFSFolderInfo& folder = folders.Lookup(parent);
    if (!folder.parsed) {
      // The formatted scan knows only the folders it has passed: this one may lie further on.
      result.open = formatted;
      break;
    }
    if (!folder.isFolder || (formatted && !folder.inUse)) break;
    result.path = folder.name + U"\\" + result.path;
    parent = folder.parent;
  }
  return result;
}

void ScanNTFS::BeginRecords() {
  ForgetFolderPaths();
  m_TimeText = LocalTimeText();
}

void ScanNTFS::ForgetFolderPaths() {
  m_KnownFolders.clear();
  m_FolderSlots.fill(FolderSlot{});
  m_KnownBytes = 0;
}

const ScanNTFS::KnownFolder& ScanNTFS::FolderOf(const CFileRecord& record, NTFSFolderCache& folders,
                                                uint64_t startFolder, uint64_t recordCount, bool formatted,
                                                const std::u32string& prefix) {
  const uint64_t parent = record.GetParentRef();
  FolderSlot& slot = m_FolderSlots[parent % kFolderSlots];
  if (slot.folder != nullptr && slot.parent == parent) return *slot.folder;
  const auto known = m_KnownFolders.find(parent);
  if (known != m_KnownFolders.end()) {
    slot = {parent, &known->second};
    return known->second;
  }
  KnownFolder folder;
  folder.folder = BuildFolderPath(record, folders, startFolder, recordCount, formatted);
  folder.text = Utf8(prefix + folder.folder.path);
  const size_t bytes = sizeof folder + folder.text.size() + folder.folder.path.size() * sizeof(char32_t);
  // A path that ended at a folder not seen yet may grow once it is: it is built again.
  if (!folder.folder.whole || folder.folder.open || m_KnownBytes + bytes > kKnownFolderBytes) {
    m_Unkept = std::move(folder);
    return m_Unkept;
  }
  m_KnownBytes += bytes;
  const KnownFolder& kept = m_KnownFolders.emplace(parent, std::move(folder)).first->second;
  slot = {parent, &kept};
  return kept;
}

void ScanNTFS::ScanRecord(const CNTFSVolume& volume, CFileRecord& record, uint64_t index, uint64_t count,
                          uint64_t startFolder, NTFSFolderCache& folders, const std::u32string& rootDir) {
  // A record has a name when it has a Win32 one, which is never empty.
  const CAttr_FileName* fileName = record.GetWin32FileName();
  if (!fileName) return;
  const uint8_t* units = fileName->GetNameUnits();
  NameText(*fileName);
  setProgress(index - 15, count - 16, m_ProgressText);
  if (record.IsDirectory()) return;

  const KnownFolder& known = FolderOf(record, folders, startFolder, count, false, rootDir);
  const FolderPath& folder = known.folder;
  if (startFolder != ntfs::kNoReference && !folder.metStart) return;
  const CAttrBase* stream = record.FindStream();
  if (!stream) return;

  bool held = false;
  if (ntfs::LE16(units) == u'$') {
    // The wide name only for these few: the rest need no more than its UTF-8.
    std::u32string name = DecodeUtf16Le(units, size_t(fileName->GetNameLength()));
    // The recycle bin's test looks at the Windows path of the file: drive, folders, name.
    std::u32string windowsPath = U"C:\\" + folder.path + name;
    if (m_RecycleParse.IsRecycleFile(windowsPath)) {
      if (name.rfind(U"$I", 0) == 0) {
        m_RecycleParse.setName(name, stream);
        return;
      }
      held = true;
    }
  }

  uint64_t size = stream->GetDataSize();
  // A size past the volume is corrupt: no read could give the file back.
  if (size > volume.GetVolumeSize()) return;
  if (size == 0) {
    CountOne(IgnoreFileCount);
    return;
  }
  if (!delegate) return;
  uint32_t estimate = m_BitmapDataManager.ReadBitmapNTFS(volume, *stream);

  const NSDeletedFileModel& model = FillRecord(record, index, known, size, estimate);
  if (held) {
    m_RecycleParse.addFile(model);
  } else {
    CountOne(FindFileCount);
    delegate->ScanDeleteFileData(model);
  }
}

void ScanNTFS::NameText(const CAttr_FileName& fileName) {
  if (!m_ProgressText) m_ProgressText.emplace();
  Utf16LeToUtf8(fileName.GetNameUnits(), size_t(fileName.GetNameLength()), *m_ProgressText);
}

const NSDeletedFileModel& ScanNTFS::FillRecord(const CFileRecord& record, uint64_t index, const KnownFolder& known,
                                               uint64_t size, int64_t estimate) {
  NSDeletedFileModel& model = m_Record;
  model.FileName = *m_ProgressText;  // the name's UTF-8, made by NameText for the progress too
  model.Path = known.text;
  m_TimeText.Format(record.GetAlterTime(), model.WriteTime);
  model.FileSize = size;
  model.StartCluster = 0;
  model.FileRecord = index;
  model.PerRecoverSuccess = estimate;
  // Set from the record's in-use flag rather than left NO: the deleted-file scan reports live
  // files too, and this mark is what tells a deleted file from a live one in the record (as on
  // FAT and exFAT) and in the scan records the application saves. The NTFS writer finds the file
  // by its record number and never reads the mark, so saving is the same either way.
  model.DeleteMark = record.IsDeleted();
  return model;
}

void ScanNTFS::scan(const std::string& bsdName, const std::string& scanPath, const std::string& rootDir) {
  ResetCounters();
  BeginRecords();
  m_RecycleParse.Reset();
  const std::u32string root = RootFolder(rootDir);
  CNTFSVolume volume(bsdName, root);
  if (!volume.IsVolumeOK()) {
    if (delegate) delegate->ScanFailure(kScanFailureNoDisk);
    return;
  }
  const uint64_t count = volume.GetRecordsCount();
  FileRecordCount = count;
  uint64_t startFolder = ntfs::kNoReference;
  std::error_code error;
  if (!scanPath.empty() && RootFolder(scanPath) != root && std::filesystem::exists(scanPath, error)) {
    int64_t found = volume.GetMFTIndexFromPathNTFS(getWStringFromString(scanPath));
    if (found >= 0) startFolder = uint64_t(found);
  }

  NTFSRecordWindow window(volume, NTFSRecordWindow::Source::MFTRuns);
  NTFSFolderCache folders(volume, NTFSRecordWindow::Source::MFTRuns);
  CFileRecord record(&volume);
  record.SetAttrMask(ntfs::kMaskNames);
  // Files of a sub-folder may have lower record numbers than the folder: walk them all.
  for (uint64_t index = ntfs::kFirstUserRecord; index < count; ++index) {
    Pause();
    if (isStop) break;
    uint8_t* raw = window.Get(index);
    bool parsed = raw && record.ParseFileRecordInPlace(index, raw) && record.ParseAttrs();
    if (!parsed) continue;
    folders.Remember(index, record, parsed);
    ScanRecord(volume, record, index, count, startFolder, folders, root);
  }
  m_BitmapDataManager.Release();

  m_RecycleParse.updateName();
  if (!delegate) return;
  for (int i = 0; i < m_RecycleParse.getCount(); ++i) {
    CountOne(FindFileCount);
    delegate->ScanDeleteFileData(m_RecycleParse.getFile(i));
  }
  delegate->ScanComplete();
}

bool ScanNTFS::ReportFormattedRecord(const CNTFSVolume& volume, uint64_t index, const CFileRecord& record,
                                     NTFSFolderCache& folders, const std::u32string& rootDir, bool mayWait) {
  // A record has a name when it has a Win32 one, which is never empty.
  const CAttr_FileName* fileName = record.GetWin32FileName();
  if (!fileName) return false;
  if (mayWait) CountOne(FileRecordCount);  // counted when first met
  if (record.IsDirectory() || record.IsDeleted() || IsSystemRecord(record)) return false;
  const CAttrBase* stream = record.FindStream();
  uint64_t size = stream ? stream->GetDataSize() : 0;
  if (!stream || size == 0 || size > volume.GetVolumeSize() || !delegate) return false;

  const KnownFolder& known = FolderOf(record, folders, ntfs::kNoReference, volume.GetRecordsCount(), true, rootDir);
  if (known.folder.system) return false;
  if (known.folder.open && mayWait) return true;
  NameText(*fileName);
  const NSDeletedFileModel& model = FillRecord(record, index, known, size, kFormattedRecoverEstimate);
  CountOne(FindFileCount);
  delegate->ScanDeleteFileData(model);
  return false;
}

void ScanNTFS::CountPositions(uint64_t count) {
  const uint64_t before = m_Positions.done / m_Positions.step;
  m_Positions.done += count;
  if (m_Positions.done / m_Positions.step != before) ReportPositions();
}

void ScanNTFS::ReportPositions() { setProgress(m_Positions.done, m_Positions.total, m_ProgressText); }

void ScanNTFS::formattedScan(const std::string& bsdName, const std::string& rootDir) {
  ResetCounters();
  BeginRecords();
  CNTFSVolume volume(bsdName, U"/");
  if (!volume.IsVolumeOK()) {
    if (delegate) delegate->ScanFailure(kScanFailureNoDisk);
    return;
  }
  // The old MFT may have grown in several extents anywhere past the new one, and no map of them
  // is left: every record-sized position from the end of the current MFT to the volume's end is
  // looked at. Records of a later extent do not lie at the position their number gives, so
  // folders are known by the number in their own header, and only those seen are known: a first
  // pass reports the files whose folders are all known (or gone for good) as it meets them and
  // notes the positions of the others; a second reads those positions again and reports them,
  // with every folder then known.
  const uint64_t recordSize = volume.m_FileRecordSize;
  const uint64_t first = volume.GetRecordsCount();
  const uint64_t end = (volume.GetVolumeSize() - volume.m_MFTAddr) / recordSize;
  m_Positions = {0, end > first ? end - first : 0, RecordsPerWindow(volume)};
  ReportPositions();
  NTFSFolderCache folders(volume);
  // One record for the walk, parsed where a window read it.
  CFileRecord record(&volume);
  record.SetAttrMask(ntfs::kMaskNames);
  // Paths start with the volume's root folder, as in every other scan.
  const std::u32string root = RootFolder(rootDir);
  std::vector<RecordRun> runs;
  for (uint64_t index = first; index < end && !isStop;) {
    runs.clear();
    index = FindOldRecords(volume, record, folders, index, end, runs, root);
    ReportOldRecords(volume, record, folders, runs, root);
  }
  ReportPositions();
  if (delegate) delegate->ScanComplete();
}

uint64_t ScanNTFS::FindOldRecords(const CNTFSVolume& volume, CFileRecord& record, NTFSFolderCache& folders,
                                  uint64_t index, uint64_t end, std::vector<RecordRun>& runs,
                                  const std::u32string& rootDir) {
  NTFSRecordWindow window(volume, NTFSRecordWindow::Source::Contiguous, kFormattedWindowBytes);
  const uint64_t recordsPerWindow = RecordsPerWindow(volume);
  for (; index < end; ++index) {
    Pause();
    if (isStop) break;
    uint8_t* raw = window.Get(index, end);
    if (!raw) {
      // An unreadable stretch: go on behind it.
      const uint64_t skipped = std::min(recordsPerWindow, end - index);
      CountPositions(skipped);
      index += skipped - 1;
      continue;
    }
    if (std::memcmp(raw, "FILE", 4) == 0) {
      // A record that might wait needs room in the runs before it is looked at.
      const bool extendsRun = !runs.empty() && runs.back().first + runs.back().count == index;
      if (runs.size() == kMaxRecordRuns && !extendsRun) break;
      if (record.ParseFileRecordInPlace(index, raw) && record.ParseAttrs()) {
        if (record.IsDirectory()) folders.Remember(record.GetRecordNumber(), record, true);
        if (ReportFormattedRecord(volume, index, record, folders, rootDir, true)) {
          if (extendsRun) {
            ++runs.back().count;
          } else {
            runs.push_back({index, 1});
          }
          ++m_Positions.total;
        }
      }
    }
    CountPositions(1);
  }
  return index;
}

uint64_t ScanNTFS::JoinedRunsEnd(const std::vector<RecordRun>& runs, size_t first, uint64_t gap) {
  uint64_t end = runs[first].first + runs[first].count;
  for (size_t next = first + 1; next < runs.size() && runs[next].first - end <= gap; ++next)
    end = runs[next].first + runs[next].count;
  return end;
}

void ScanNTFS::ReportOldRecords(const CNTFSVolume& volume, CFileRecord& record, NTFSFolderCache& folders,
                                const std::vector<RecordRun>& runs, const std::u32string& rootDir) {
  // A window of its own: the first pass fixed its records up in place.
  NTFSRecordWindow window(volume, NTFSRecordWindow::Source::Contiguous, kFormattedWindowBytes);
  // Runs less than a window apart are read in one go, positions between them too: however the
  // runs lie, it reads no more than the volume, at most about one window read per window of it.
  const uint64_t recordsPerWindow = RecordsPerWindow(volume);
  uint64_t joinedEnd = 0;
  for (size_t r = 0; r < runs.size(); ++r) {
    const RecordRun& run = runs[r];
    if (run.first >= joinedEnd) joinedEnd = JoinedRunsEnd(runs, r, recordsPerWindow);
    for (uint64_t index = run.first; index < run.first + run.count; ++index) {
      Pause();
      if (isStop) return;
      uint8_t* raw = window.Get(index, joinedEnd);
      CountPositions(1);
      if (!raw || std::memcmp(raw, "FILE", 4) != 0) continue;
      if (record.ParseFileRecordInPlace(index, raw) && record.ParseAttrs())
        ReportFormattedRecord(volume, index, record, folders, rootDir, false);
    }
  }
}
