#pragma once
// The scan-record file: a property list whose root dictionary holds "DiskInfo" (the scan),
// "ScanData" (one dictionary per found file, in the order of the scan's full list) and "Version"
// "300". Every number is stored as decimal text. This header holds the record's parts as values
// and the rules by which their texts are written and read; ScanRecordWriter and ScanRecordReader
// move them to and from files.

#include "NSDiskModel.h"
#include "NSFileData.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scan_record {

inline constexpr int64_t kVersion = 300;
inline constexpr const char* kVersionText = "300";
inline constexpr const char* kDeepScanFile = "DeepScanFile";
inline constexpr const char* kDeletedFile = "DeletedFile";
// The read window of an old record's carved file never exceeds this.
inline constexpr int64_t kOldReadBlockLimit = 8 * 1024 * 1024;

// "DiskInfo". The three positions are absent in a record saved before the scan's first progress.
struct DiskInfo {
  std::optional<std::string> VolumeKind;
  std::string MediaName;
  std::string getGBSizeFormatString;  // the disk's byte size as decimal digits; "" when unknown
  std::string RecoveryType;           // "E_Scan_File", "E_Scan_Depth" or "E_Scan_Form"
  std::vector<std::string> ScanFileType;
  std::optional<std::string> ScanCurrentPost;
  std::optional<std::string> StartScanPoint;
  std::optional<std::string> EndScanPoint;
  std::optional<std::string> Version;  // only in records of older programs

  bool operator==(const DiskInfo&) const = default;
};

// The "DiskInfo" of a scan of `disk` in `scanMode`; positions as given.
DiskInfo MakeDiskInfo(const NSDiskModel& disk, int64_t scanMode, std::vector<std::string> scanFileType,
                      std::optional<int64_t> scanPoint, std::optional<int64_t> startPoint,
                      std::optional<int64_t> endPoint);

// Sets the "DiskInfo" field of the key to a value read as text; an absent text or another key
// changes nothing ("ScanFileType" is a list, read on its own).
void SetDiskInfoText(DiskInfo& info, std::string_view key, std::optional<std::string> text);

// True when the record's scan ran to its range's end: nothing is left to continue.
bool ReachedItsEnd(const DiskInfo& info);

// The keys of a "ScanData" entry that a reader looks at; any other key is ignored.
enum class EntryKey : size_t {
  Type,
  FileName,
  ScanBlock,
  Base,
  Offset,
  FileSize,
  ReadBlockSize,
  Extname,
  Path,
  WriteTime,
  StartCluster,
  PerRecoverSuccess,
  FileRecord,
  strFileRecord,  // the record number's key in records of older programs
  DeleteMark,
  isAPFS,  // old records: the carved file came from an APFS disk
  count
};

// One "ScanData" entry as texts; a key the file did not hold is absent.
class Entry {
 public:
  // Sets the key's text; false for a key the record does not use.
  bool Set(std::string_view key, std::string_view text);
  void Set(EntryKey key, std::string_view text);
  bool Has(EntryKey key) const { return m_Present[Index(key)]; }
  // "" when absent.
  const std::string& Text(EntryKey key) const { return m_Texts[Index(key)]; }
  // Forgets every key, keeping the texts' storage for the next entry.
  void Clear() {
    m_Present.fill(false);
    m_Line = 0;
  }
  // Where the entry stands, for a refusal to name: the line its dictionary begins on in an XML
  // record, its place in the list (from 1) in a binary one; 0 when not told.
  uint64_t Line() const { return m_Line; }
  void SetLine(uint64_t line) { m_Line = line; }

 private:
  static size_t Index(EntryKey key) { return static_cast<size_t>(key); }
  std::array<std::string, static_cast<size_t>(EntryKey::count)> m_Texts;
  std::array<bool, static_cast<size_t>(EntryKey::count)> m_Present{};
  uint64_t m_Line = 0;
};

// The key names, in the order they are written.
const char* KeyName(EntryKey key);

// The entry of a found file; false (and no entry) for a file with neither record.
bool MakeEntry(const NSFileData& file, Entry& entry);

// Reading rules. A number is the integer value of its text: blanks skipped, an optional sign, the
// digits up to the first other character, saturating; no digits read as 0.
int64_t NumberOf(std::string_view text);
// The same for the unsigned fields: a text without a sign reads up to the uint64 maximum, a
// negative one as its two's complement (what a signed format wrote of a large value).
uint64_t UnsignedNumberOf(std::string_view text);
int32_t Number32Of(std::string_view text);
// The strict rules of an entry's numbers, which say where a file lies: decimal digits only, at
// least one, within the type's range (a sign only for the signed ones); nullopt otherwise.
std::optional<uint64_t> StrictUnsignedOf(std::string_view text);
std::optional<int64_t> StrictSignedOf(std::string_view text);
// True when the text starts with Y, y, T, t or a digit 1 to 9.
bool BoolOf(std::string_view text);
// "E_Scan_Depth" 1, "E_Scan_File" 0, anything else 2; and back ("E_Scan_File" for 0, "E_Scan_Depth"
// for 1, "E_Scan_Form" for any other mode).
int64_t ScanModeOf(std::string_view recoveryType);
const char* RecoveryTypeOf(int64_t scanMode);

// How a record's carved-file block sizes are read.
enum class BlockSizeRule {
  current,      // as stored
  storedOld,    // old records whose "DiskInfo" "Version" is "2.0": as stored
  zero,         // old records with another "DiskInfo" "Version": none stored
  fromFileSize  // old records without one: worked out from the file size and the disk's block size
};
// The rule for a record with this root "Version" (absent: old) and "DiskInfo" "Version".
BlockSizeRule BlockSizeRuleOf(const std::optional<std::string>& rootVersion,
                              const std::optional<std::string>& diskInfoVersion);
// True when the root "Version" says a newer program wrote the record.
bool IsNewerVersion(const std::optional<std::string>& rootVersion);

struct BlockSizes {
  int32_t ScanBlockSize = 0;
  uint64_t ReadBlockSize = 0;
};
// The block sizes of a carved-file entry; `diskBlockSize` is the matched disk's (0 or less: 512).
// A size an old record leaves at 0 falls back to the disk's block size: the scan step becomes
// the block size, the read window the one worked out from the file size.
BlockSizes BlockSizesOf(const Entry& entry, BlockSizeRule rule, int64_t diskBlockSize);

// The file name of a disk's automatic record inside the record folder: the disk's name made into
// one safe path component ("/" and NUL replaced, "." and ".." and "" changed, at most 255 bytes).
std::string RecordFileName(std::string_view diskName);
// The automatic record's path for the disk name, or nullopt without a record folder.
std::optional<std::string> AutomaticRecordPath(const std::optional<std::string>& recordFolder,
                                               std::string_view diskName);

}  // namespace scan_record
