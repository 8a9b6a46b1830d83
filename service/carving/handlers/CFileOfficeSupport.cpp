/*
 * Validates OLE compound files, sizes them from their sector allocation table and guesses which
 * application wrote them. CompoundFile does the reading, and its calls build on each other:
 * CheckHeader sets the sector size and table locations, CheckEntries loads m_Fat and derives the
 * size, and the type searches follow chains through that table. GetRawFileInfo tries directory
 * names and summary information first, then a looser look at the directory, and last a text search
 * that falls back to "ole". A failed read in the first of these searches rejects the file, while
 * the later two only leave the type less exact.
 */
#include "CFileOfficeSupport.h"

#include "ByteOrder.h"
#include "CFileBytes.h"
#include "FileBytesSearch.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {
const uint8_t kOfficeSign[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// FAT entries hold the number of a chain's next sector; the highest values are marks instead, here
// for the last sector of a chain and for an unused one.
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr uint32_t kHeaderDifatEntries = 109;
constexpr uint32_t kLargestDifatChain = 50;
// 40 MiB of FAT, enough for 10,485,760 sectors.
constexpr uint64_t kLargestFatBytes = 0x2800000;
constexpr uint64_t kEntryBytes = 128;
constexpr uint64_t kMiniSectorBytes = 64;
constexpr uint64_t kSmallestSummary = 48;
constexpr uint64_t kLargestSummary = 1048576;
constexpr uint64_t kOleSectorBytes = 512;

// One 128-byte directory entry.
struct Entry {
  uint8_t bytes[kEntryBytes];
  uint8_t Type() const { return bytes[66]; }
  uint32_t Start() const { return static_cast<uint32_t>(LoadLe(bytes + 116, 4)); }
  uint32_t StreamSize() const { return static_cast<uint32_t>(LoadLe(bytes + 120, 4)); }
  // The name as stored, by its length field (terminator included), never past its 64 bytes.
  std::string_view Name() const {
    const size_t length = std::min<size_t>(LoadLe(bytes + 64, 2), 64);
    return {reinterpret_cast<const char*>(bytes), length};
  }
  // The stored name counts its two-byte terminator, so it must be part of the comparison: "Scene"
  // is 12 bytes. Longer names that merely begin alike do not match.
  bool Named(const char* ascii) const { return Name() == Utf16Le(ascii) + std::string(2, '\0'); }
  bool NameBegins(const char* ascii) const { return Name().substr(0, 2 * std::strlen(ascii)) == Utf16Le(ascii); }
};

// Says when a name counts. The first pass is GetExt and the second GetExt_Ole; a workbook name is
// the weak one that other names may replace, and the summary rule leads to a stream instead of an
// extension.
enum class Rule : uint8_t { kPlain, kFirstPassSecondEntry, kWorkbook, kFirstPassOnly, kStarDraw, kSummary, kDgn };

// The extension is null for the summary rule, so code that uses it must deal with that rule first.
// GetExt does so, and MatchName withholds the rule from the second pass.
struct NameType {
  const char* name;
  const char* ext;
  Rule rule;
};

const NameType kNames[] = {
    {"Scene", "max", Rule::kPlain},
    {"Licom", "amb", Rule::kPlain},
    {"doc.det", "psmodel", Rule::kFirstPassSecondEntry},
    {"Version", "snt", Rule::kFirstPassSecondEntry},
    {"Workbook", "xls", Rule::kWorkbook},
    {"CONTENTS", "wps", Rule::kPlain},
    {"PageMaker", "p65", Rule::kPlain},
    {"JNBVersion", "jnb", Rule::kPlain},
    {"ImagesStore", "albm", Rule::kPlain},
    {"WksSSWorkBook", "xlr", Rule::kPlain},
    {"VisioDocument", "vsd", Rule::kPlain},
    {"swXmlContents", "sld", Rule::kPlain},
    {"manifest.camxml", "camrec", Rule::kFirstPassOnly},
    {"StarCalcDocument", "sdc", Rule::kPlain},
    {"StarDrawDocument3", "sda", Rule::kStarDraw},
    {"file_COMPANY_FILE", "qbb", Rule::kFirstPassOnly},
    {"NativeContent_MAIN", "qpw", Rule::kPlain},
    {"StarWriterDocument", "sdw", Rule::kPlain},
    {"\x05SummaryInformation", nullptr, Rule::kSummary},
    {"PowerPoint Document", "ppt", Rule::kPlain},
    {"__nameid_version1.0", "msg", Rule::kPlain},
    {"ISolidWorksInformation", "sld", Rule::kPlain},
    {"\x05WilcomDesignInformationDDD", "emb", Rule::kPlain},
    {"Dgn", "dgn", Rule::kDgn},
};

// The rule an entry's name matches at a position of its directory sector, in the given pass.
const NameType* MatchName(const Entry& entry, size_t inSector, bool firstPass) {
  for (const NameType& n : kNames) {
    // The first table entry whose name fits decides: if its rule refuses the pass or position, the
    // answer is null and no further entry is tried.
    if (n.rule == Rule::kDgn ? !entry.NameBegins(n.name) : !entry.Named(n.name)) continue;
    switch (n.rule) {
      case Rule::kFirstPassSecondEntry:
        return firstPass && inSector == 1 ? &n : nullptr;
      case Rule::kFirstPassOnly:
      case Rule::kSummary:
        return firstPass ? &n : nullptr;
      case Rule::kDgn:
        // Positions count from 0 within each directory sector, so 1 is the sector's second entry.
        return inSector == 1 ? &n : nullptr;
      default:
        return &n;
    }
  }
  return nullptr;
}

struct Marker {
  const char* text;
  const char* ext;
};

// Texts searched for, in this order, when no name told the type.
const Marker kMarkers[] = {{"WordDocument", "doc"},
                           {"Workbook", "xls"},
                           {"Book", "xls"},
                           {"Worksheet", "xls"},
                           {"Calc", "xls"},
                           {"Power", "ppt"},
                           {"StarDraw", "sda"},
                           {"StarCalc", "sdc"},
                           {"StarImpress", "sdd"},
                           {"AccessObjSiteData", "mdb"},
                           {"Visio", "vsd"},
                           {"SfxDocument", "sdw"},
                           {"CPicPage", "fla"},
                           {"Microsoft Publisher", "pub"},
                           {"Microsoft Works Database", "wdb"},
                           {"MSWorksDBDoc", "wdb"},
                           {"MetaStock", "mws"}};

// Type from the application name of the summary information (property 18), read from the stream
// only: a text that claims more bytes than the stream holds is compared as far as the stream goes.
void GetExtFromSummary(const std::vector<uint8_t>& s, std::string& type) {
  // The bytes FE FF are the little-endian byte order mark. The minimum of 48 bytes covers the
  // section offset stored at 44.
  if (s.size() < kSmallestSummary || s[0] != 0xFE || s[1] != 0xFF) return;
  const uint64_t section = LoadLe(&s[44], 4);
  // Subtracting after the first test cannot wrap, and leaves room for the section's size and
  // property count.
  if (section > s.size() || s.size() - section < 8) return;
  const uint64_t count = LoadLe(&s[section + 4], 4);
  for (uint64_t i = 0; i < count; ++i) {
    // Pairs of property number and offset follow the section's first 8 bytes: in a section at 48
    // the third pair is at 72.
    const uint64_t pair = section + 8 + 8 * i;
    // The count comes from the file and may be far too large; the stream's end stops the loop.
    if (pair + 8 > s.size()) break;
    const uint64_t at = section + LoadLe(&s[pair + 4], 4);
    if (at + 8 > s.size()) break;
    if (LoadLe(&s[pair], 4) != 18) continue;
    const uint32_t kind = static_cast<uint32_t>(LoadLe(&s[at], 4));
    const uint64_t length = LoadLe(&s[at + 4], 4);
    const std::string_view text(reinterpret_cast<const char*>(&s[at + 8]), s.size() - (at + 8));
    auto begins = [&](const std::string& prefix) { return text.substr(0, prefix.size()) == prefix; };
    if (kind == 30) {
      // The stored length must cover at least the compared text, here 12 characters. The two
      // TurboCAD cases want the exact length including the terminator, such as 20 + 1.
      if (length >= 12 && begins("MicroStation"))
        type = "dgn";
      else if (length >= 14 && begins("Microsoft Word"))
        type = "doc";
      else if (length >= 15 && begins("Microsoft Excel") && type != "sldprt")
        type = "xls";
      else if (length >= 20 && begins("Microsoft PowerPoint"))
        type = "ppt";
      else if (length >= 21 && begins("Microsoft Office Word"))
        type = "doc";
      else if (length == 21 && begins("TurboCAD for Windows"))
        type = "tcw";
      else if (length == 22 && begins("TurboCAD pour Windows"))
        type = "tcw";
    } else if (kind == 31 && length > 16) {
      // A wide application name replaces whatever was found so far; if it is a different one, the
      // type becomes empty and the fallbacks in GetRawFileInfo can decide.
      type = begins(Utf16Le("Delcam PowerSHAPE")) ? "psmodel" : "";
    }
  }
}

// A compound file read through the bounded view: every sector must lie within the first half
// window and on the device, so a sizing never reads further than the window the scan holds.
class CompoundFile {
 public:
  CompoundFile(CFileBytes& file) : m_File(file), m_Window(file.Window()) {}

  // CheckHeader has to succeed before CheckEntries, and CheckEntries before the type searches,
  // because sector reads need m_SectorBytes and chain walks need m_Fat.
  bool CheckHeader();
  bool CheckFat();
  std::optional<uint64_t> CheckEntries();
  bool GetExt(std::string& type);
  std::string GetExt_Ole();
  std::string SearchMarkers(uint64_t size);

 private:
  bool ReadSector(uint32_t sector, uint8_t* out);
  // Walks a chain through the FAT for at most `limit` sectors; `each` answers false to fail the walk.
  template <class Each>
  bool WalkChain(uint32_t first, uint64_t limit, Each&& each);
  // Every directory entry until the first unused one of each directory sector.
  template <class Each>
  bool ForEachEntry(Each&& each);
  bool GetStream(uint32_t first, uint64_t size, std::vector<uint8_t>& out);
  bool GetMiniFAT(std::vector<uint32_t>& miniFat);
  bool GetMinistream(uint32_t first, uint64_t size, std::vector<uint8_t>& out);
  bool CheckSummary(const Entry& entry, std::string& type);
  uint64_t Entries() const { return m_Fat.size(); }

  CFileBytes& m_File;
  uint64_t m_Window;
  uint16_t m_Version = 0;
  uint64_t m_SectorBytes = 0;
  uint32_t m_DirSectors = 0;
  uint32_t m_FatSectors = 0;
  uint32_t m_FirstDir = 0;
  // Streams shorter than this many bytes are kept in 64-byte pieces in the ministream, longer ones
  // in whole sectors.
  uint32_t m_Cutoff = 0;
  uint32_t m_FirstMiniFat = 0;
  uint32_t m_MiniFatSectors = 0;
  uint32_t m_FirstDifat = 0;
  uint32_t m_DifatSectors = 0;
  // One entry per sector, holding the sector that follows it in its chain; filled by CheckFat.
  std::vector<uint32_t> m_Fat;
  uint64_t m_Size = 0;
};

bool CompoundFile::CheckHeader() {
  m_Version = m_File.Le16(26);
  const uint16_t shift = m_File.Le16(30);
  m_DirSectors = m_File.Le32(40);
  m_FatSectors = m_File.Le32(44);
  m_FirstDir = m_File.Le32(48);
  m_Cutoff = m_File.Le32(56);
  m_FirstMiniFat = m_File.Le32(60);
  m_MiniFatSectors = m_File.Le32(64);
  m_FirstDifat = m_File.Le32(68);
  m_DifatSectors = m_File.Le32(72);
  if (m_File.Le16(28) != 0xFFFE || m_File.Le16(32) != 6 || m_File.Le16(34) != 0 || m_File.Le32(36) != 0) return false;
  // Version 3 goes with 512-byte sectors and no directory sector count, version 4 with 4096-byte
  // sectors and a count. Other combinations are refused.
  const bool v3 = m_Version == 3 && shift == 9 && m_DirSectors == 0;
  const bool v4 = m_Version == 4 && shift == 12 && m_DirSectors != 0;
  if (!v3 && !v4) return false;
  m_SectorBytes = uint64_t{1} << shift;
  if (m_FatSectors == 0 || m_DifatSectors > kLargestDifatChain) return false;
  // The FAT sectors are named by the DIFAT entries collected: the header's and those of the chain.
  return m_FatSectors <= kHeaderDifatEntries + uint64_t{m_DifatSectors} * (m_SectorBytes / 4 - 1);
}

bool CompoundFile::ReadSector(uint32_t sector, uint8_t* out) {
  const uint64_t half = m_Window / 2;
  // The header fills the place of one sector, so sector 0 starts at 512 or 4096. The 64-bit sum
  // keeps the highest sector number from wrapping to 0.
  const uint64_t at = (uint64_t{sector} + 1) * m_SectorBytes;
  // The sector size is compared with the half window first, so that the subtraction after it
  // cannot wrap. `out` must have room for a whole sector.
  if (m_SectorBytes > half || at > half - m_SectorBytes || !m_File.OnDevice(at, m_SectorBytes)) return false;
  m_File.Copy(at, out, m_SectorBytes);
  return true;
}

bool CompoundFile::CheckFat() {
  const uint64_t fatBytes = uint64_t{m_FatSectors} * m_SectorBytes;
  // A FAT of sound sectors inside the half window is smaller than it; this bounds the memory too.
  if (fatBytes > kLargestFatBytes || fatBytes > m_Window / 2) return false;
  std::vector<uint32_t> difat;
  for (uint32_t i = 0; i < kHeaderDifatEntries; ++i) difat.push_back(m_File.Le32(76 + 4 * i));
  std::vector<uint8_t> sector(m_SectorBytes);
  uint32_t next = m_FirstDifat;
  for (uint32_t i = 0; i < m_DifatSectors; ++i) {
    if (!ReadSector(next, sector.data())) return false;
    // The last four bytes of a DIFAT sector are not a FAT location but the number of the next
    // DIFAT sector.
    for (uint64_t k = 0; k + 1 < m_SectorBytes / 4; ++k)
      difat.push_back(static_cast<uint32_t>(LoadLe(&sector[4 * k], 4)));
    next = static_cast<uint32_t>(LoadLe(&sector[m_SectorBytes - 4], 4));
  }
  m_Fat.reserve(fatBytes / 4);
  for (uint32_t i = 0; i < m_FatSectors; ++i) {
    if (!ReadSector(difat[i], sector.data())) return false;
    for (uint64_t k = 0; k < m_SectorBytes / 4; ++k) m_Fat.push_back(static_cast<uint32_t>(LoadLe(&sector[4 * k], 4)));
  }
  return true;
}

// Reaching the limit counts as success, which also ends a chain that loops, so callers that need a
// certain length must check what they got. A sector number outside the FAT fails the walk, and a
// chain that starts with the end mark succeeds without a call.
template <class Each>
bool CompoundFile::WalkChain(uint32_t first, uint64_t limit, Each&& each) {
  uint32_t sector = first;
  for (uint64_t steps = 0; sector != kEndOfChain && steps < limit; ++steps) {
    if (sector >= Entries() || !each(sector)) return false;
    sector = m_Fat[sector];
  }
  return true;
}

template <class Each>
bool CompoundFile::ForEachEntry(Each&& each) {
  std::vector<uint8_t> sector(m_SectorBytes);
  return WalkChain(m_FirstDir, Entries(), [&](uint32_t n) {
    if (!ReadSector(n, sector.data())) return false;
    for (uint64_t k = 0; k < m_SectorBytes / kEntryBytes; ++k) {
      Entry entry;
      std::memcpy(entry.bytes, &sector[k * kEntryBytes], kEntryBytes);
      // An unused entry ends only its own sector; the walk goes on with the next one.
      if (entry.Type() == 0) break;
      // False from the callback ends the whole walk, which can mean an error or simply that the
      // caller has seen enough.
      if (!each(entry, static_cast<size_t>(k))) return false;
    }
    return true;
  });
}

std::optional<uint64_t> CompoundFile::CheckEntries() {
  if (!CheckFat()) return std::nullopt;
  uint64_t trailingFree = 0;
  while (trailingFree < Entries() && m_Fat[Entries() - 1 - trailingFree] == kFree) ++trailingFree;
  // The file reaches to its last sector in use, plus one for the header: 128 entries with 28 free
  // at the end give (100 + 1) * 512 = 51712.
  m_Size = (Entries() - trailingFree + 1) * m_SectorBytes;
  const bool sound = ForEachEntry([&](const Entry& entry, size_t) {
    const uint64_t start = entry.Start();
    const uint64_t size = entry.StreamSize();
    if (start == 0 || size == 0) return true;
    // Only streams at or above the cutoff start at a FAT sector. Smaller ones start at a mini
    // sector, which is checked when such a stream is read.
    return !((size >= m_Cutoff && start >= Entries()) || size > m_Size);
  });
  if (!sound) return std::nullopt;
  return m_Size;
}

bool CompoundFile::GetStream(uint32_t first, uint64_t size, std::vector<uint8_t>& out) {
  // Sectors lie inside the half window, so a sound stream is no larger than it.
  if (size > m_Window / 2) return false;
  out.clear();
  std::vector<uint8_t> sector(m_SectorBytes);
  // Rounds up to whole sectors: 1000 bytes need two of 512, and the 24 surplus bytes are cut off
  // after the walk.
  const uint64_t count = (size + m_SectorBytes - 1) / m_SectorBytes;
  const bool read = WalkChain(first, count, [&](uint32_t n) {
    if (!ReadSector(n, sector.data())) return false;
    out.insert(out.end(), sector.begin(), sector.end());
    return true;
  });
  // WalkChain also succeeds on a chain that ends early, so the length needs its own test.
  if (!read || out.size() < size) return false;
  out.resize(size);
  return true;
}

bool CompoundFile::GetMiniFAT(std::vector<uint32_t>& miniFat) {
  std::vector<uint8_t> bytes;
  if (!GetStream(m_FirstMiniFat, uint64_t{m_MiniFatSectors} * m_SectorBytes, bytes)) return false;
  for (size_t k = 0; k + 4 <= bytes.size(); k += 4) miniFat.push_back(static_cast<uint32_t>(LoadLe(&bytes[k], 4)));
  return true;
}

bool CompoundFile::GetMinistream(uint32_t first, uint64_t size, std::vector<uint8_t>& out) {
  std::vector<uint32_t> miniFat;
  if (!GetMiniFAT(miniFat)) return false;
  Entry root{};
  bool haveRoot = false;
  // The first directory entry is the root, whose stream holds the mini sectors. The callback's
  // false only stops after it, so the result is ignored and haveRoot tells whether there was one.
  ForEachEntry([&](const Entry& entry, size_t) {
    root = entry;
    haveRoot = true;
    return false;
  });
  std::vector<uint8_t> stream;
  if (!haveRoot || !GetStream(root.Start(), root.StreamSize(), stream)) return false;
  out.clear();
  uint32_t mini = first;
  // 100 bytes take two steps of 64; the step limit also ends a looping mini chain.
  for (uint64_t steps = 0; out.size() < size && steps < (size + kMiniSectorBytes - 1) / kMiniSectorBytes; ++steps) {
    const uint64_t at = uint64_t{mini} * kMiniSectorBytes;
    // An end or free mark exceeds the mini FAT's size, so a chain that stops too soon fails here
    // before it is used as an index.
    if (mini >= miniFat.size() || at + kMiniSectorBytes > stream.size()) return false;
    out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
               stream.begin() + static_cast<std::ptrdiff_t>(at + kMiniSectorBytes));
    mini = miniFat[mini];
  }
  if (out.size() < size) return false;
  out.resize(size);
  return true;
}

bool CompoundFile::CheckSummary(const Entry& entry, std::string& type) {
  const uint64_t size = entry.StreamSize();
  // A summary of unusual size is passed over without harm to the file, while one that should be
  // readable and is not makes GetExt fail and the file is rejected.
  if (size < kSmallestSummary || size > kLargestSummary) return true;
  std::vector<uint8_t> stream;
  const bool read =
      size < m_Cutoff ? GetMinistream(entry.Start(), size, stream) : GetStream(entry.Start(), size, stream);
  if (!read) return false;
  GetExtFromSummary(stream, type);
  return true;
}

bool CompoundFile::GetExt(std::string& type) {
  return ForEachEntry([&](const Entry& entry, size_t inSector) {
    const NameType* match = MatchName(entry, inSector, true);
    if (!match) return true;
    if (match->rule == Rule::kSummary) return CheckSummary(entry, type);
    // Other names overwrite the type found so far, so the last one wins; a workbook only fills an
    // empty type.
    if (match->rule == Rule::kWorkbook && !type.empty()) return true;
    if (match->rule == Rule::kStarDraw && type == "sdd") return true;
    type = match->ext;
    return true;
  });
}

std::string CompoundFile::GetExt_Ole() {
  // Follows only sectors described by the first FAT sector, 128 of them at 512 bytes. The end mark
  // lies above that range and so ends the loop as well.
  const uint64_t firstFatEntries = std::min<uint64_t>(Entries(), m_SectorBytes / 4);
  if (m_Window < 2 * kOleSectorBytes) return {};
  const uint64_t limit = m_Window - kOleSectorBytes;
  uint32_t sector = m_FirstDir;
  for (uint64_t steps = 0; sector < firstFatEntries && steps < firstFatEntries; ++steps) {
    const uint64_t at = (uint64_t{sector} + 1) * m_SectorBytes;
    if (at > limit - kOleSectorBytes || !m_File.OnDevice(at, kOleSectorBytes)) break;
    // Looks at the first four entries of a directory sector without testing their type, so names
    // behind an unused entry are seen too.
    Entry entries[kOleSectorBytes / kEntryBytes];
    for (size_t k = 0; k < std::size(entries); ++k) m_File.Copy(at + k * kEntryBytes, entries[k].bytes, kEntryBytes);
    const NameType* found = nullptr;
    for (size_t k = 0; k < std::size(entries); ++k) {
      const NameType* match = MatchName(entries[k], k, false);
      // The first match stays unless it is a workbook, which a later match in the same sector
      // replaces.
      if (match && (!found || found->rule == Rule::kWorkbook)) found = match;
      if (found && found->rule != Rule::kWorkbook) break;
    }
    if (found) return found->ext;
    if (entries[1].Named("1") && (entries[2].Named("2") || entries[2].Named("Catalog"))) return "db";
    sector = m_Fat[sector];
  }
  return {};
}

std::string CompoundFile::SearchMarkers(uint64_t size) {
  std::vector<std::string> texts;
  size_t longest = 0;
  for (const Marker& m : kMarkers) {
    texts.push_back(Utf16Le(m.text));
    longest = std::max(longest, texts.back().size());
  }
  // One pass over the bytes; the earliest-listed marker found anywhere wins.
  size_t best = std::size(kMarkers);
  // A cut between pieces can leave at most longest - 1 bytes of a marker before it: 47 for the 24
  // characters of "Microsoft Works Database" in UTF-16.
  ForEachPiece(m_File, 0, std::min(m_Window, size), longest - 1, [&](const uint8_t* piece, size_t count, uint64_t) {
    // Only markers listed before the best one so far are still searched, and at 0 nothing can
    // outrank it.
    for (size_t i = 0; i < best; ++i)
      if (FindInBytes(piece, count, texts[i].data(), texts[i].size())) best = i;
    return best == 0;
  });
  return best < std::size(kMarkers) ? kMarkers[best].ext : "ole";
}
}  // namespace

CFileOfficeSupport::CFileOfficeSupport() : CTableFileSupport("FILE_TYPE_OFFICE", kOfficeSign, sizeof kOfficeSign) {}

bool CFileOfficeSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  CompoundFile compound(file);
  if (!compound.CheckHeader()) return false;
  const std::optional<uint64_t> size = compound.CheckEntries();
  if (!size) return false;
  // The size is stored before the type is sought, so it stays in info even if GetExt then fails.
  info->llFileSize = *size;
  info->bFlags |= FLAG_SIZE;

  std::string type;
  if (!compound.GetExt(type)) return false;
  if (type.empty()) type = compound.GetExt_Ole();
  if (type.empty()) type = compound.SearchMarkers(*size);
  Accept(info, *size, type.c_str());
  return true;
}
