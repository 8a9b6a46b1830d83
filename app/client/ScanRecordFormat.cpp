/*
 * Turns a disk and its found files into the decimal texts of a scan record, and reads such texts
 * back into values. On the way out, MakeDiskInfo and MakeEntry fill the structures; on the way
 * back, SetDiskInfoText and Entry::Set store texts by key, and the parsers and block-size rules
 * interpret them. The lenient parsers saturate or give 0, while the strict pair gives nullopt, so
 * the caller chooses how bad input ends. The free functions keep no state between calls.
 */
#include "ScanRecordFormat.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace scan_record {

namespace {

// Indexed by EntryKey, so the order must match the enum: two swapped names would file values under
// each other's key. A name left out at the end would leave a null pointer that Entry::Set compares
// against.
constexpr std::array<const char*, static_cast<size_t>(EntryKey::count)> kKeyNames{
    "Type",          "FileName",      "ScanBlock",  "Base",      "Offset",       "FileSize",
    "ReadBlockSize", "Extname",       "Path",       "WriteTime", "StartCluster", "PerRecoverSuccess",
    "FileRecord",    "strFileRecord", "DeleteMark", "isAPFS"};

constexpr size_t kMaxComponentBytes = 255;

// Two exact overloads: a 32-bit argument would be ambiguous between them, so callers widen it
// first.
std::string Decimal(int64_t value) { return std::to_string(value); }
std::string Decimal(uint64_t value) { return std::to_string(value); }

}  // namespace

const char* KeyName(EntryKey key) { return kKeyNames[static_cast<size_t>(key)]; }

bool Entry::Set(std::string_view key, std::string_view text) {
  for (size_t i = 0; i < kKeyNames.size(); ++i) {
    if (key == kKeyNames[i]) {
      Set(static_cast<EntryKey>(i), text);
      return true;
    }
  }
  return false;
}

void Entry::Set(EntryKey key, std::string_view text) {
  m_Texts[Index(key)].assign(text);
  m_Present[Index(key)] = true;
}

DiskInfo MakeDiskInfo(const NSDiskModel& disk, int64_t scanMode, std::vector<std::string> scanFileType,
                      std::optional<int64_t> scanPoint, std::optional<int64_t> startPoint,
                      std::optional<int64_t> endPoint) {
  DiskInfo info;
  const QString kind = disk.DAVolumeKind();
  if (!kind.isEmpty()) info.VolumeKind = kind.toStdString();
  info.MediaName = disk.Name().toStdString();
  // An unknown size stays "", which UnsignedNumberOf turns into 0 when the record is imported.
  if (std::optional<int64_t> size = disk.DAMediaSize()) info.getGBSizeFormatString = Decimal(*size);
  info.RecoveryType = RecoveryTypeOf(scanMode);
  info.ScanFileType = std::move(scanFileType);
  if (scanPoint) info.ScanCurrentPost = Decimal(*scanPoint);
  if (startPoint) info.StartScanPoint = Decimal(*startPoint);
  if (endPoint) info.EndScanPoint = Decimal(*endPoint);
  return info;
}

bool MakeEntry(const NSFileData& file, Entry& entry) {
  entry.Clear();
  // The deleted-file record is tried first, so a file holding both kinds would be written as a
  // deleted one.
  if (const auto& record = file.DeletedFile()) {
    entry.Set(EntryKey::Type, kDeletedFile);
    entry.Set(EntryKey::FileName, record->FileName);
    entry.Set(EntryKey::Path, record->Path);
    entry.Set(EntryKey::WriteTime, record->WriteTime);
    entry.Set(EntryKey::FileSize, Decimal(record->FileSize));
    entry.Set(EntryKey::StartCluster, Decimal(record->StartCluster));
    entry.Set(EntryKey::PerRecoverSuccess, Decimal(record->PerRecoverSuccess));
    entry.Set(EntryKey::FileRecord, Decimal(record->FileRecord));
    entry.Set(EntryKey::DeleteMark, record->DeleteMark ? "1" : "0");
    return true;
  }
  if (const auto& record = file.DeepScanFile()) {
    entry.Set(EntryKey::Type, kDeepScanFile);
    entry.Set(EntryKey::FileName, file.FileName().value_or(""));
    entry.Set(EntryKey::ScanBlock, Decimal(static_cast<int64_t>(record->ScanBlockSize)));
    entry.Set(EntryKey::Base, Decimal(record->Base));
    entry.Set(EntryKey::Offset, Decimal(record->Offset));
    entry.Set(EntryKey::FileSize, Decimal(record->FileSize));
    entry.Set(EntryKey::ReadBlockSize, Decimal(record->ReadBlockSize));
    entry.Set(EntryKey::Extname, record->Extname);
    return true;
  }
  return false;
}

void SetDiskInfoText(DiskInfo& info, std::string_view key, std::optional<std::string> text) {
  // Past this point `text` holds a value, which the dereferences below rely on.
  if (!text) return;
  if (key == "VolumeKind")
    info.VolumeKind = std::move(text);
  else if (key == "MediaName")
    info.MediaName = std::move(*text);
  else if (key == "getGBSizeFormatString")
    info.getGBSizeFormatString = std::move(*text);
  else if (key == "RecoveryType")
    info.RecoveryType = std::move(*text);
  else if (key == "ScanCurrentPost")
    info.ScanCurrentPost = std::move(text);
  else if (key == "StartScanPoint")
    info.StartScanPoint = std::move(text);
  else if (key == "EndScanPoint")
    info.EndScanPoint = std::move(text);
  else if (key == "Version")
    info.Version = std::move(text);
}

// ScanCurrentPost counts from StartScanPoint, so the two are added before the comparison: start
// 1000 and current 500 reach an end of 1500. A missing start counts as 0.
bool ReachedItsEnd(const DiskInfo& info) {
  if (!info.ScanCurrentPost || !info.EndScanPoint) return false;
  const int64_t end = NumberOf(*info.EndScanPoint);
  int64_t reached = 0;
  // Saved values are untrusted: a sum that overflows is past any end.
  return end > 0 && (__builtin_add_overflow(NumberOf(*info.ScanCurrentPost), NumberOf(info.StartScanPoint.value_or("")),
                                            &reached) ||
                     reached >= end);
}

int64_t NumberOf(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  // Accumulated as a negative number, which reaches the int64 minimum exactly.
  int64_t value = 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  bool saturated = false;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const int digit = text[at] - '0';
    // Asks whether value * 10 - digit would fall below the minimum, before computing it. At value
    // -922337203685477580, digit 8 gives exactly the minimum and passes; for digit 9 the bound
    // becomes -922337203685477579, so the number saturates. The flag stays set, which keeps later
    // digits from overflowing `value`.
    if (value < (kMin + digit) / 10) saturated = true;
    if (!saturated) value = value * 10 - digit;
  }
  if (saturated) return negative ? kMin : std::numeric_limits<int64_t>::max();
  if (negative) return value;
  // The minimum has no positive counterpart in int64, so "9223372036854775808" becomes the maximum
  // instead of being negated.
  return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

uint64_t UnsignedNumberOf(std::string_view text) {
  const int64_t signedValue = NumberOf(text);
  // NumberOf gives the int64 maximum both for that very number and for anything larger, so only
  // this result needs the second reading. Negative texts leave here: "-1" becomes
  // 18446744073709551615.
  if (signedValue != std::numeric_limits<int64_t>::max()) return static_cast<uint64_t>(signedValue);
  // Past the signed range: read the digits again without its limit.
  size_t at = text.find_first_of("0123456789");
  uint64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const auto digit = static_cast<uint64_t>(text[at] - '0');
    // Tested before multiplying, as unsigned arithmetic would wrap silently and give a small,
    // plausible number.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::numeric_limits<uint64_t>::max();
    value = value * 10 + digit;
  }
  return value;
}

int32_t Number32Of(std::string_view text) {
  // Clamped before the cast: "4294967296" gives 2147483647, where a bare cast would give 0.
  return static_cast<int32_t>(
      std::clamp<int64_t>(NumberOf(text), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

namespace {

// The whole text as a number of T: decimal digits, a '-' first only for a signed T, in range.
template <class T>
std::optional<T> StrictNumberOf(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  // from_chars is content with a valid prefix, so `stop != end` is what rejects "12x". Leading
  // blanks and '+' fail in from_chars itself.
  if (text.empty() || failure != std::errc{} || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<uint64_t> StrictUnsignedOf(std::string_view text) { return StrictNumberOf<uint64_t>(text); }

std::optional<int64_t> StrictSignedOf(std::string_view text) { return StrictNumberOf<int64_t>(text); }

bool BoolOf(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (at == text.size()) return false;
  const char first = text[at];
  // Only this one character counts, so "10" is true but "01" is false.
  return first == 'Y' || first == 'y' || first == 'T' || first == 't' || (first >= '1' && first <= '9');
}

int64_t ScanModeOf(std::string_view recoveryType) {
  if (recoveryType == "E_Scan_Depth") return 1;
  if (recoveryType == "E_Scan_File") return 0;
  return 2;
}

// Not a full inverse of ScanModeOf: mode 7 is written as "E_Scan_Form" and comes back as 2.
const char* RecoveryTypeOf(int64_t scanMode) {
  if (scanMode == 0) return "E_Scan_File";
  if (scanMode == 1) return "E_Scan_Depth";
  return "E_Scan_Form";
}

bool IsNewerVersion(const std::optional<std::string>& rootVersion) {
  return rootVersion && NumberOf(*rootVersion) > kVersion;
}

BlockSizeRule BlockSizeRuleOf(const std::optional<std::string>& rootVersion,
                              const std::optional<std::string>& diskInfoVersion) {
  // A root version below 300 falls through and is treated like a missing one.
  if (rootVersion && NumberOf(*rootVersion) >= kVersion) return BlockSizeRule::current;
  if (!diskInfoVersion) return BlockSizeRule::fromFileSize;
  // Compared as text, not as a number: "2" or "2.00" gets the zero rule.
  return *diskInfoVersion == "2.0" ? BlockSizeRule::storedOld : BlockSizeRule::zero;
}

BlockSizes BlockSizesOf(const Entry& entry, BlockSizeRule rule, int64_t diskBlockSize) {
  BlockSizes sizes;
  if (rule == BlockSizeRule::current || rule == BlockSizeRule::storedOld) {
    sizes.ScanBlockSize = Number32Of(entry.Text(EntryKey::ScanBlock));
    sizes.ReadBlockSize = UnsignedNumberOf(entry.Text(EntryKey::ReadBlockSize));
    // Current records leave here with their sizes as stored, even 0; the fallbacks below are for
    // old ones. Under the zero rule neither size has been set, so both fallbacks apply.
    if (rule == BlockSizeRule::current) return sizes;
  } else if (rule == BlockSizeRule::fromFileSize) {
    sizes.ScanBlockSize = BoolOf(entry.Text(EntryKey::isAPFS)) ? 4096 : 512;
  }
  // An old record's size of 0 would leave the file unreadable: it follows the disk's block size.
  const uint64_t block = diskBlockSize > 0 ? static_cast<uint64_t>(diskBlockSize) : 512;
  if (sizes.ScanBlockSize == 0)
    sizes.ScanBlockSize = static_cast<int32_t>(std::min<uint64_t>(block, std::numeric_limits<int32_t>::max()));
  if (sizes.ReadBlockSize == 0) {
    const uint64_t fileSize = UnsignedNumberOf(entry.Text(EntryKey::FileSize));
    // Rounds up to whole blocks: with 512-byte blocks, 1000 bytes make 2 blocks and a window of
    // 1024, while 300 bytes take a single block. Adding the remainder as a separate block avoids
    // the overflow that fileSize + block - 1 could cause. A 20 MiB file is held to
    // kOldReadBlockLimit.
    const uint64_t blocks = fileSize / block + (fileSize % block != 0 ? 1 : 0);
    sizes.ReadBlockSize = fileSize <= block
                              ? block
                              : std::min<uint64_t>(blocks > UINT64_MAX / block ? UINT64_MAX : blocks * block,
                                                   static_cast<uint64_t>(kOldReadBlockLimit));
  }
  return sizes;
}

std::string RecordFileName(std::string_view diskName) {
  std::string name(diskName);
  std::replace(name.begin(), name.end(), '/', '_');
  std::replace(name.begin(), name.end(), '\0', '_');
  // An empty name becomes "_" and ".." becomes "_..", so the path cannot end up naming the folder
  // itself or its parent.
  if (name.empty() || name == "." || name == "..") name = "_" + name;
  if (name.size() > kMaxComponentBytes) {
    // name[cut] is the first byte to be dropped. With 254 ASCII bytes and then a three-byte
    // character, byte 255 is a continuation byte, so the cut moves back to 254 and the whole
    // character goes.
    size_t cut = kMaxComponentBytes;
    // Never cut inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}

std::optional<std::string> AutomaticRecordPath(const std::optional<std::string>& recordFolder,
                                               std::string_view diskName) {
  // An empty folder must stop here: back() needs a character, and the added slash would place the
  // record in the root directory.
  if (!recordFolder || recordFolder->empty()) return std::nullopt;
  std::string path = *recordFolder;
  if (path.back() != '/') path += '/';
  return path + RecordFileName(diskName);
}

}  // namespace scan_record
