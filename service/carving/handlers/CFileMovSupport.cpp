/*
 * Recognises files that open with an ftyp box, names them by major brand and sizes them by adding
 * up their top-level boxes. GetComplexFileStarts registers the text to look for and
 * GetComplexFileType tests a candidate's first bytes. GetRawFileInfo then sets tighter bounds on
 * ftyp, takes the extension from BrandExt and steps from box to box while ContinuesWalk accepts
 * the type. An unknown brand rejects the file, while an unknown box merely ends it there.
 */
#include "CFileMovSupport.h"

#include "ByteOrder.h"
#include "CFileBytes.h"
#include "CSignStartTable.h"
#include "FileBytesSearch.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {
constexpr uint64_t kLargestMoov = 16777216;
constexpr uint64_t kKeySearchBytes = 2048;

struct Brand {
  const char* brand;  // four characters, or three for a family
  const char* ext;
};

// Whole major brands first, then families named by their first three characters.
const Brand kBrands[] = {
    {"isom", "mp4"},  {"iso2", "mp4"},  {"isc2", "mp4"},  {"mp41", "mp4"},  {"mp42", "mp4"},  {"mp21", "mp4"},
    {"mmp4", "mp4"},  {"mp71", "mp4"},  {"MPPI", "mp4"},  {"drc1", "mp4"},  {"avc1", "mp4"},  {"MSNV", "mp4"},
    {"NDSC", "mp4"},  {"NDSH", "mp4"},  {"NDSM", "mp4"},  {"NDSP", "mp4"},  {"NDSS", "mp4"},  {"NDXC", "mp4"},
    {"NDXH", "mp4"},  {"NDXM", "mp4"},  {"NDXP", "mp4"},  {"NDXS", "mp4"},  {"NDAS", "mp4"},  {"M4A ", "m4a"},
    {"M4V ", "m4v"},  {"M4VH", "m4v"},  {"M4VP", "m4v"},  {"mj2s", "mj2"},  {"3ge6", "3gp"},  {"3ge7", "3gp"},
    {"KDDI", "3gp"},  {"3gs7", "3gp"},  {"jp2 ", "jp2"},  {"jpm ", "jpm"},  {"jpx ", "jpx"},  {"heic", "heic"},
    {"heix", "heic"}, {"hevc", "heic"}, {"hevx", "heic"}, {"mif1", "heic"}, {"msf1", "heic"}, {"f4v ", "f4v"},
    {"F4A ", "f4a"},  {"F4B ", "f4b"},  {"F4P ", "f4p"},  {"crx ", "cr3"},  {"dvr1", "dvb"},  {"dvt1", "dvb"},
    {"qt  ", "mov"},  {"CAEP", "mov"},  {"odcf", "mov"},  {"opf2", "mov"},  {"opx2", "mov"},  {"pana", "mov"},
    {"ROSS", "mov"},  {"sdv ", "mov"},  {"ssc1", "mov"},  {"ssc2", "mov"},  {"CDes", "mov"},  {"caqv", "mov"},
    {"da0a", "mov"},  {"da0b", "mov"},  {"da1a", "mov"},  {"da1b", "mov"},  {"da2a", "mov"},  {"da2b", "mov"},
    {"da3a", "mov"},  {"da3b", "mov"},  {"dmb1", "mov"},  {"dmpf", "mov"},  {"dv1a", "mov"},  {"dv1b", "mov"},
    {"dv2a", "mov"},  {"dv2b", "mov"},  {"dv3a", "mov"},  {"dv3b", "mov"},  {"M4B", "m4b"},   {"M4P", "m4p"},
    {"mjp", "mj2"},   {"mqt", "mqv"},   {"3gp", "3gp"},   {"3g2", "3g2"},
};

// Compares only as many characters as the table entry has, so "3gp" covers 3gp4 and 3gp5 alike.
// The four bytes at `brand` need no terminator; null means no entry fits.
const char* BrandExt(const uint8_t* brand) {
  for (const Brand& b : kBrands)
    if (std::memcmp(brand, b.brand, std::strlen(b.brand)) == 0) return b.ext;
  return nullptr;
}

// Box types the walk goes through; some only at sizes their kind always has.
bool ContinuesWalk(const uint8_t* type, uint64_t size) {
  static const char kPlain[][5] = {"cmov", "cmvd", "dcom", "free", "frea", "ftyp", "jp2h", "mdat",
                                   "mdia", "meta", "skip", "stbl", "trak", "uuid", "PICT"};
  for (const auto& plain : kPlain)
    if (std::memcmp(type, plain, 4) == 0) return true;
  // The limits keep chance matches from adding a huge false size: a moov above 16 MiB, a pnot
  // other than 20 bytes or a wide other than 8 ends the walk.
  if (std::memcmp(type, "moov", 4) == 0) return size <= kLargestMoov;
  if (std::memcmp(type, "pnot", 4) == 0) return size == 20;
  if (std::memcmp(type, "wide", 4) == 0) return size == 8;
  return false;
}
}  // namespace

CFileMovSupport::CFileMovSupport() : CTableFileSupport("FILE_TYPE_MOV", nullptr, 0) {}

bool CFileMovSupport::HasFileSign() { return true; }

bool CFileMovSupport::GetComplexFileType(const unsigned char* bytes) {
  if (std::memcmp(bytes + 4, "ftyp", 4) != 0) return false;
  const uint64_t size = LoadBe(bytes, 4);
  // A 32-bit size of 1 says that the real size is the 64-bit number after the type, which makes
  // that header 16 bytes long. The caller must therefore supply 16 readable bytes.
  return size >= 8 || (size == 1 && LoadBe(bytes + 8, 8) >= 16);
}

bool CFileMovSupport::GetComplexFileStarts(CSignStartTable& starts) {
  // The text stands behind the box's 4-byte size, so the file begins four bytes before it.
  starts.Add(4, reinterpret_cast<const uint8_t*>("ftyp"), 4);
  return true;
}

bool CFileMovSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  uint8_t head[24];
  file.Copy(0, head, sizeof head);
  const uint64_t first = LoadBe(head, 4);
  if (std::memcmp(head + 4, "ftyp", 4) != 0 || first < 20 || first > 256 || first % 4 != 0) return false;
  const char* ext = BrandExt(head + 8);
  if (!ext) return false;
  if (std::strcmp(ext, "m4a") == 0) {
    // The search for "key " stays within the first 2048 bytes, the window and the device,
    // whichever is shortest.
    const uint64_t held = std::min({kKeySearchBytes, file.Window(), file.Remaining()});
    // An m4a with this text near its start is reported as m4p.
    if (FindInFile(file, 0, held, "key ", 4)) ext = "m4p";
  } else if (std::strcmp(ext, "heic") == 0 && std::memcmp(head + 20, "avif", 4) == 0) {
    ext = "avif";
  }

  // The walk starts behind ftyp: boxes of 32, 5000 and 1000000 bytes give a total of 1005032.
  uint64_t total = first;
  // Boxes are at least 8 bytes long, so the walk always moves on; it ends at the device's end.
  while (file.OnDevice(total, 8)) {
    uint8_t box[16];
    file.Copy(total, box, sizeof box);
    uint64_t size = LoadBe(box, 4);
    if (size == 1) {
      size = LoadBe(box + 8, 8);
      if (size < 16) break;
    }
    // A size of 0 also stops here, so such a box adds nothing to the total.
    if (size < 8 || !ContinuesWalk(box + 4, size)) break;
    // Text that happens to read "...der.mdat" is not a box.
    if (std::string_view(reinterpret_cast<const char*>(box), 16) == "der.mdat\" anim=\"") break;
    // A 64-bit size can wrap the sum, which would send the walk backwards.
    if (total + size < total) break;
    total += size;
  }
  Accept(info, total, ext);
  return true;
}
