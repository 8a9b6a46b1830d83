// Compound files (Word, Excel, PowerPoint, Visio, StarOffice, ...). Not in the module list. The
// kind comes from the directory when the bytes given hold it (they never do with a header probe
// of 256 bytes), else from names found in the header bytes.

#include "FormatModule.h"
#include "ModuleBytes.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

// Accepts a compound file whose header fields fit together and picks its extension in two stages.
// doc_extension_from_directory follows the directory's sector chain through the FAT and compares
// entry names exactly; when it returns null, header_check_doc searches the given bytes for the
// names of the second table. HeaderFits runs first, so the walk meets sectors of 512 or 4096 bytes
// and no others. A header that fits is accepted even when no name is found, and is then called
// "doc".
extern const file_hint file_hint_doc;

namespace {
constexpr uint64_t kDirectoryEntry = 128;
constexpr uint64_t kEntriesLooked = 4;
constexpr uint64_t kLongestName = 32;  // UTF-16 units of a directory entry's name
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;

struct NamedKind {
  std::string_view name;
  const char* extension;
};

const NamedKind kDirectoryNames[] = {
    {".QDF", "qdf-backup"},
    {"Scene", "max"},
    {"Licom", "amb"},
    {"CONTENTS", "wps"},
    {"PageMaker", "p65"},
    {"JNBVersion", "jnb"},
    {"RSeStorage", "ipt"},
    {"ImagesStore", "albm"},
    {"ApproachDoc", "apr"},
    {"WksSSWorkBook", "xlr"},
    {"VisioDocument", "vsd"},
    {"swXmlContents", "sld"},
    {"RevitPreview4.0", "rvt"},
    {"StarCalcDocument", "sdc"},
    {"StarDrawDocument3", "sda"},
    {"NativeContent_MAIN", "qpw"},
    {"StarWriterDocument", "sdw"},
    {"PowerPoint Document", "ppt"},
    {"__nameid_version1.0", "msg"},
    {"ISolidWorksInformation", "sld"},
    {"\x05WilcomDesignInformationDDD", "emb"},
};

// Searched for anywhere in the bytes and in this order, so a longer name has to stand before one
// it contains: with "Calc" ahead of "StarCalc", a StarCalc file would become xls instead of sdc.
const NamedKind kContentNames[] = {
    {"WordDocument", "doc"},
    {"StarDraw", "sda"},
    {"StarCalc", "sdc"},
    {"StarImpress", "sdd"},
    {"Worksheet", "xls"},
    {"Book", "xls"},
    {"Workbook", "xls"},
    {"Calc", "xls"},
    {"Power", "ppt"},
    {"AccessObjSiteData", "mdb"},
    {"Visio", "vsd"},
    {"SfxDocument", "sdw"},
    {"CPicPage", "fla"},
    {"Microsoft Publisher", "pub"},
    {"Microsoft Works Database", "wdb"},
    {"MSWorksDBDoc", "wdb"},
    {"MetaStock", "mws"},
};

bool Contains(const ModuleBytes& bytes, std::string_view text) { return bytes.Find(text, 0, bytes.Size()) >= 0; }

// A directory entry's name; units above 0xFF become 0xFF, which no name of the tables holds.
std::string EntryName(const ModuleBytes& bytes, uint64_t entry) {
  // The length at 64 counts bytes and includes the closing zero unit, which the loop's i + 1
  // leaves out: 10 bytes are 5 units and a name of 4 characters. A length of 0 gives an empty
  // name, and the cap keeps the reads inside the 64-byte name field.
  const uint64_t units = std::min<uint64_t>(bytes.Le16(entry + 64) / 2, kLongestName);
  std::string name;
  for (uint64_t i = 0; i + 1 < units; ++i) {
    const uint16_t unit = bytes.Le16(entry + 2 * i);
    name.push_back(static_cast<char>(unit > 0xFF ? 0xFF : unit));
  }
  return name;
}

// The kind named by the directory, when the buffer holds the first FAT sector and the directory.
const char* doc_extension_from_directory(const ModuleBytes& bytes) {
  if (bytes.Size() < 512) return nullptr;
  const uint64_t sectorSize = uint64_t{1} << (bytes.Le16(30) & 31);
  // Sector 0 follows the header's own sector, hence the + 1: with 512-byte sectors, sector 2 lies
  // at 1536.
  const uint64_t fat = (uint64_t{bytes.Le32(76)} + 1) * sectorSize;
  if (fat >= bytes.Size()) return nullptr;
  // Number of 4-byte FAT entries, limited both by the bytes at hand and by the header's FAT sector
  // count. Keeping sector below it keeps the link read inside the buffer, and keeping visited
  // below it ends a chain that loops.
  const uint64_t usable = std::min((bytes.Size() - fat) / 4, uint64_t{bytes.Le32(44)} * sectorSize / 4);
  uint64_t sector = bytes.Le32(48);
  for (uint64_t visited = 0; sector < usable && sector != kEndOfChain && visited < usable; ++visited) {
    const uint64_t at = (sector + 1) * sectorSize;
    if (!bytes.Fits(at, 512)) break;
    std::string names[kEntriesLooked];
    bool workbook = false;
    for (uint64_t k = 0; k < kEntriesLooked; ++k) {
      const uint64_t entry = at + k * kDirectoryEntry;
      // Type 0 marks an unused entry. The names after it stay empty, so the tests below the loop
      // do not match on them.
      if (bytes.U8(entry + 66) == 0) break;
      names[k] = EntryName(bytes, entry);
      // Remembered rather than returned at once, since a later entry of the four may name a closer
      // kind, as "WksSSWorkBook" does for xlr.
      if (names[k] == "Workbook") workbook = true;
      for (const NamedKind& kind : kDirectoryNames)
        if (names[k] == kind.name) return kind.extension;
      if (k == 1 && names[k].starts_with("Dgn")) return "dgn";
    }
    if (workbook) return "xls";
    if (names[1] == "1" && (names[2] == "2" || names[2].starts_with("Catalog"))) return "db";
    sector = bytes.Le32(fat + 4 * sector);
  }
  return nullptr;
}

bool HeaderFits(const ModuleBytes& header) {
  const uint16_t major = header.Le16(26);
  const uint16_t sectorShift = header.Le16(30);
  const uint32_t directorySectors = header.Le32(40);
  if (header.Le16(28) != 0xFFFE || (major != 3 && major != 4) || header.Le16(34) != 0 || header.Le32(36) != 0 ||
      header.Le16(32) != 6)
    return false;
  if (major == 3 && (sectorShift != 9 || directorySectors != 0)) return false;
  if (major == 4 && (sectorShift != 12 || directorySectors == 0)) return false;
  const uint64_t fatSectors = header.Le32(44);
  const uint64_t difatSectors = header.Le32(72);
  const uint64_t sectorSize = uint64_t{1} << sectorShift;
  // The header itself lists 109 FAT sectors. A DIFAT sector of 512 bytes lists 127 more, its last
  // 4 bytes being the link to the next, so two of them allow at most 109 + 2 * 127 = 363.
  return fatSectors != 0 && difatSectors <= 50 && fatSectors <= 109 + difatSectors * (sectorSize / 4 - 1);
}

int header_check_doc(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (!HeaderFits(header)) return 0;
  const char* extension = doc_extension_from_directory(header);
  if (extension) {
    // These two directory names are shared between products, so a second name in the raw bytes
    // settles which one it is.
    if (std::string_view(extension) == "sda" && Contains(header, "StarImpress")) extension = "sdd";
    if (std::string_view(extension) == "wps" && Contains(header, "Microsoft Publisher")) extension = "pub";
    return accept_match(file_recovery_new, extension);
  }
  for (const NamedKind& kind : kContentNames)
    if (Contains(header, kind.name)) return accept_match(file_recovery_new, kind.extension);
  return accept_match(file_recovery_new, file_hint_doc.extension);
}

void register_header_check_doc(file_stats_entry* stats) {
  static const unsigned char doc_header[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  register_header_check(0, doc_header, sizeof(doc_header), header_check_doc, stats);
}
}  // namespace

const file_hint file_hint_doc = {"doc",
                                 "Microsoft Office Document (doc/xls/ppt/vsd/...), 3ds Max, MetaStock, Wilcom ES",
                                 2147483647, register_header_check_doc};
