/*
 * Carves TIFF-based pictures and tells several camera raw formats from plain TIFF. The handler has
 * no single signature, so it registers both byte-order marks as possible starts. GetRawFileInfo
 * then picks the extension from header bytes, tags and the Make text, and sizes the file with
 * TiffWalk. The walk visits the linked directories recursively and returns the furthest end of any
 * data they point to, since a TIFF header holds no total length. Depth, chain and directory limits
 * keep looping or damaged pointers from running on.
 */
#include "CFileCameraSupport.h"

#include "ByteOrder.h"
#include "CFileBytes.h"
#include "CSignStartTable.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {
const uint8_t kLittleEndian[] = {0x49, 0x49, 0x2A, 0x00};
const uint8_t kBigEndian[] = {0x4D, 0x4D, 0x00, 0x2A};
// A one-entry directory whose only tag is F000 of type 13: not a picture.
const uint8_t kNotAPicture[] = {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,
                                0x01, 0x00, 0x00, 0xF0, 0x0D, 0x00, 0x01};

enum Tag : uint16_t {
  kMake = 271,
  kStripOffsets = 273,
  kStripByteCounts = 279,
  kTileOffsets = 324,
  kTileByteCounts = 325,
  kSubIfds = 330,
  kJpegOffset = 513,
  kJpegLength = 514,
  kMakerIfd = 33424,
  kExifIfd = 34665,
  kImageOffset = 48320,
  kImageByteCount = 48321,
  kAlphaOffset = 48322,
  kAlphaByteCount = 48323,
  kDngVersion = 50706,
};
enum Type : uint16_t { kByte = 1, kShort = 3, kLong = 4 };

constexpr uint64_t kDirectoryCopyBytes = 8192;
// As many entries as fit in one directory copy with the count and next link: 2 + 682 * 12 + 4 =
// 8190 of 8192 bytes.
constexpr uint16_t kMostEntries = 682;
constexpr uint64_t kEntryBytes = 12;
// Levels count from 0 at the first directory, so a directory at level 4 is still read and one at
// level 5 fails.
constexpr int kDeepestLevel = 4;
constexpr int kLongestChain = 16;
constexpr uint32_t kMostSubIfds = 32;
constexpr uint32_t kMostTableElements = 2048;
constexpr uint64_t kFurthestNextIfd = 0xC7FFFFF;
// Directories one file may make the walk visit: pointers may fan out at every level.
constexpr int kMostDirectories = 512;
constexpr uint64_t kSmallestFile = 513;
constexpr uint64_t kLargestFile = 0x63FFFFF;
// Room for what a plain TIFF may hold beyond the data its directories point to.
constexpr uint64_t kTiffSlack = 5120;
constexpr uint64_t kTextReadBytes = 64;

// Bytes per element for types 3 to 18, with any other type counted as 1. Type 5 picks kSizes[2],
// which is 8.
uint64_t TypeSize(uint16_t type) {
  static const uint8_t kSizes[] = {2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 1, 1, 8, 8, 8};
  return type >= 3 && type <= 18 ? kSizes[type - 3] : 1;
}

struct Entry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint32_t value = 0;
  uint64_t inlineValue = 0;  // count 1 and at most 4 bytes: the value itself
};

// An offset and a length remembered from single values.
struct Piece {
  uint64_t offset = 0;
  uint64_t length = 0;
};

// Reads directories in the file's byte order. FindTag and Make look up single tags, while
// Directory measures the file. The directory count is kept for the object's lifetime, so use a
// fresh walk for each file measured.
class TiffWalk {
 public:
  TiffWalk(CFileBytes& file, bool bigEndian) : m_File(file), m_BigEndian(bigEndian) {}

  uint32_t U32(uint64_t off) { return m_BigEndian ? m_File.Be32(off) : m_File.Le32(off); }
  uint64_t Load(const uint8_t* p, size_t n) const { return m_BigEndian ? LoadBe(p, n) : LoadLe(p, n); }

  // The value offset of a tag of the first directory, else of the EXIF directory (when there is
  // one) or of the next directory.
  std::optional<uint32_t> FindTag(uint32_t first, uint16_t tag) {
    uint32_t exif = 0;
    if (auto found = FindIn(first, tag, &exif)) return found;
    // A pointer beyond half the window ends the search without trying the next directory.
    if (exif > m_File.Window() / 2) return std::nullopt;
    const uint32_t next = exif ? exif : NextOf(first);
    return next ? FindIn(next, tag, nullptr) : std::nullopt;
  }

  // The Make text when it lies within the window's first bytes.
  std::string Make(uint32_t first) {
    const auto at = FindTag(first, kMake);
    const uint64_t window = m_File.Window();
    // The test for a window under 20 comes first because window - 20 would otherwise wrap.
    if (!at || window < 20 || *at >= window - 20) return {};
    // One byte longer than the read and zeroed, so the text is terminated even if all 64 bytes are
    // filled.
    char text[kTextReadBytes + 1] = {};
    m_File.Copy(*at, reinterpret_cast<uint8_t*>(text), kTextReadBytes);
    return text;
  }

  // Returns the furthest end reached by this directory, its sub-directories and those chained
  // after it, or nothing when it cannot be used. depth grows through sub-directory pointers and
  // chain through next links; a sub-directory starts a new chain at 0.
  std::optional<uint64_t> Directory(uint64_t at, int depth, int chain) {
    // Offsets below 8 would fall inside the TIFF header.
    if (at < 8 || depth > kDeepestLevel || chain > kLongestChain || at >= m_File.Remaining()) return std::nullopt;
    if (++m_Directories > kMostDirectories) return std::nullopt;
    // Starts zeroed, so entries beyond the copied bytes have count 0 and add nothing.
    std::vector<uint8_t> dir(kDirectoryCopyBytes);
    m_File.Copy(at, dir.data(), static_cast<size_t>(std::min(kDirectoryCopyBytes, m_File.Remaining() - at)));
    const uint16_t count = std::min<uint16_t>(static_cast<uint16_t>(Load(dir.data(), 2)), kMostEntries);
    if (count == 0) return std::nullopt;

    uint64_t end = 0;
    Piece strip, tile, jpeg, image, alpha;
    std::optional<Entry> stripOffsets, stripCounts, tileOffsets, tileCounts;
    for (uint16_t i = 0; i < count; ++i) {
      const Entry e = Read(dir.data() + 2 + i * kEntryBytes);
      const uint64_t length = TypeSize(e.type) * e.count;
      // Up to 4 bytes sit in the entry itself; longer data lies at the offset in value. One
      // element of type 5 at 1000 takes 8 bytes and moves the end to 1008.
      if (length >= 5) end = std::max(end, uint64_t{e.value} + length);
      if (e.count == 1 && length <= 4) {
        const uint64_t v = e.inlineValue;
        switch (e.tag) {
          case kStripOffsets:
            strip.offset = v;
            break;
          case kStripByteCounts:
            strip.length = v;
            break;
          case kTileOffsets:
            tile.offset = v;
            break;
          case kTileByteCounts:
            tile.length = v;
            break;
          case kJpegOffset:
            jpeg.offset = v;
            break;
          case kJpegLength:
            jpeg.length = v;
            break;
          case kImageOffset:
            image.offset = v;
            break;
          case kImageByteCount:
            image.length = v;
            break;
          case kAlphaOffset:
            alpha.offset = v;
            break;
          case kAlphaByteCount:
            alpha.length = v;
            break;
          case kSubIfds:
          case kMakerIfd:
          case kExifIfd: {
            const auto sub = Directory(v, depth + 1, 0);
            // An unusable sub-directory fails the whole walk, unlike an unusable next link further
            // down.
            if (!sub) return std::nullopt;
            end = std::max(end, *sub);
            break;
          }
          default:
            break;
        }
      } else if (e.count >= 2) {
        // With several elements value is the offset of a table, so strips and tiles are only
        // remembered here: the offsets and their counts are separate entries and both are needed.
        switch (e.tag) {
          case kStripOffsets:
            stripOffsets = e;
            break;
          case kStripByteCounts:
            stripCounts = e;
            break;
          case kTileOffsets:
            tileOffsets = e;
            break;
          case kTileByteCounts:
            tileCounts = e;
            break;
          case kSubIfds:
          case kMakerIfd:
          case kExifIfd: {
            if (e.type != kLong) break;
            // Each table element is a 4-byte directory offset, and those after the first 32 are
            // not followed.
            for (uint32_t k = 0; k < std::min(e.count, kMostSubIfds); ++k) {
              const auto sub = Directory(U32(uint64_t{e.value} + 4 * k), depth + 1, 0);
              if (!sub) return std::nullopt;
              end = std::max(end, *sub);
            }
            break;
          }
          default:
            break;
        }
      }
    }
    for (const Piece& p : {alpha, image, jpeg}) Extend(end, p);
    // An offset of all ones is not taken as a position and leaves the end unchanged.
    if (strip.offset != 0xFFFFFFFF) Extend(end, strip);
    if (tile.offset != 0xFFFFFFFF) Extend(end, tile);
    for (const auto& [offsets, counts] : {std::pair{stripOffsets, stripCounts}, std::pair{tileOffsets, tileCounts}}) {
      // A table without its partner is skipped, but a complete pair that TablesEnd refuses fails
      // the directory.
      if (!offsets || !counts) continue;
      const auto tables = TablesEnd(*offsets, *counts);
      if (!tables) return std::nullopt;
      end = std::max(end, *tables);
    }
    const uint64_t next = Load(dir.data() + 2 + count * kEntryBytes, 4);
    // Zero ends the chain. A chained directory that fails is ignored and the end found so far
    // stands, so a chain that loops back simply stops at a limit.
    if (next >= 1 && next <= kFurthestNextIfd)
      if (const auto chained = Directory(next, depth, chain + 1)) end = std::max(end, *chained);
    return end;
  }

 private:
  Entry Read(const uint8_t* p) const {
    Entry e;
    e.tag = static_cast<uint16_t>(Load(p, 2));
    e.type = static_cast<uint16_t>(Load(p + 2, 2));
    e.count = static_cast<uint32_t>(Load(p + 4, 4));
    e.value = static_cast<uint32_t>(Load(p + 8, 4));
    if (e.type == kLong) e.inlineValue = e.value;
    // A short fills the first two of the four value bytes. In big-endian order 00 08 00 00 must
    // give 8, which a 4-byte load would not.
    if (e.type == kShort) e.inlineValue = Load(p + 8, 2);
    if (e.type == kByte) e.inlineValue = p[8];
    return e;
  }

  static void Extend(uint64_t& end, const Piece& p) {
    // The sum is made in 64 bits, so two 32-bit values cannot wrap.
    if (p.length != 0 && p.offset + p.length >= end) end = p.offset + p.length;
  }

  // The end of the furthest element of a pair of offset and byte-count tables.
  std::optional<uint64_t> TablesEnd(const Entry& offsets, const Entry& counts) {
    if (offsets.count != counts.count || offsets.count == 0 || offsets.type != kLong || counts.type != kLong)
      return std::nullopt;
    const uint64_t tableBytes = 4 * uint64_t{offsets.count};
    // Both tables must be on the device in full, even though at most 2048 elements are read.
    if (!m_File.OnDevice(offsets.value, tableBytes) || !m_File.OnDevice(counts.value, tableBytes)) return std::nullopt;
    uint64_t end = 0;
    // Elements pair up by index: offsets 100 and 900 with counts 50 and 30 end at 150 and 930,
    // giving 930.
    for (uint32_t i = 0; i < std::min(offsets.count, kMostTableElements); ++i)
      end = std::max(end, uint64_t{U32(offsets.value + 4 * uint64_t{i})} + U32(counts.value + 4 * uint64_t{i}));
    return end;
  }

  // Returns the raw value field of the first matching entry. Any EXIF pointer passed on the way is
  // stored in exif, so FindTag can continue there without a second read.
  std::optional<uint32_t> FindIn(uint64_t at, uint16_t tag, uint32_t* exif) {
    if (at < 8 || at >= m_File.Remaining()) return std::nullopt;
    std::vector<uint8_t> dir(kDirectoryCopyBytes);
    m_File.Copy(at, dir.data(), dir.size());
    const uint16_t count = std::min<uint16_t>(static_cast<uint16_t>(Load(dir.data(), 2)), kMostEntries);
    for (uint16_t i = 0; i < count; ++i) {
      const Entry e = Read(dir.data() + 2 + i * kEntryBytes);
      if (e.tag == tag) return e.value;
      if (e.tag == kExifIfd && exif) *exif = e.value;
    }
    return std::nullopt;
  }

  uint32_t NextOf(uint64_t at) {
    const uint16_t count =
        std::min<uint16_t>(static_cast<uint16_t>(m_BigEndian ? m_File.Be16(at) : m_File.Le16(at)), kMostEntries);
    // The link follows the entries: a directory at 8 with 3 entries has it at 8 + 2 + 36 = 46.
    return U32(at + 2 + count * kEntryBytes);
  }

  CFileBytes& m_File;
  bool m_BigEndian;
  int m_Directories = 0;
};

// The match is exact, trailing spaces included. Null leaves the extension at tif.
const char* BigEndianKind(const std::string& make) {
  if (make == "PENTAX Corporation " || make == "PENTAX             ") return "pef";
  if (make == "NIKON CORPORATION") return "nef";
  if (make == "Kodak") return "dcr";
  return nullptr;
}

const char* LittleEndianKind(TiffWalk& tiff, CFileBytes& file, uint32_t first) {
  if (file.U8(8) == 'C' && file.U8(9) == 'R' && file.U8(10) == 2) return "cr2";
  // Tested before Make, so a DNG is named dng whichever maker it states.
  if (tiff.FindTag(first, kDngVersion)) return "dng";
  const std::string make = tiff.Make(first);
  if (make == "SONY") return "sr2";
  // Reached only when the text is not exactly "SONY", which has already given sr2.
  if (make.rfind("SONY ", 0) == 0) return "arw";
  if (make == "NIKON CORPORATION") return "nef";
  return nullptr;
}
}  // namespace

CFileCameraSupport::CFileCameraSupport() : CTableFileSupport("FILE_TYPE_CAMERA", nullptr, 0) {}

bool CFileCameraSupport::GetComplexFileType(const unsigned char* bytes) {
  return bytes && (std::memcmp(bytes, kLittleEndian, 4) == 0 || std::memcmp(bytes, kBigEndian, 4) == 0);
}

bool CFileCameraSupport::GetComplexFileStarts(CSignStartTable& starts) {
  starts.Add(0, kLittleEndian, sizeof kLittleEndian);
  starts.Add(0, kBigEndian, sizeof kBigEndian);
  return true;
}

bool CFileCameraSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  uint8_t head[sizeof kNotAPicture];
  file.Copy(0, head, sizeof head);
  if (std::memcmp(head, kNotAPicture, sizeof head) == 0) return false;
  // The default, replaced below when a camera format is recognised.
  SetExt(info, "tif");
  const bool bigEndian = head[0] == 'M';
  TiffWalk tiff(file, bigEndian);
  const uint32_t first = tiff.U32(4);
  if (first < 8) return false;
  const char* kind = bigEndian ? BigEndianKind(tiff.Make(first)) : LittleEndianKind(tiff, file, first);
  if (kind) SetExt(info, kind);
  auto size = tiff.Directory(first, 0, 0);
  // The limits apply to the measured end; the slack for plain TIFF is added afterwards, so a
  // reported size may exceed kLargestFile by up to 5120.
  if (!size || *size < kSmallestFile || *size > kLargestFile) return false;
  if (!kind) *size += kTiffSlack;
  info->llFileSize = *size;
  info->bValid = 1;
  info->bFlags |= FLAG_SIZE | FLAG_VALID;
  return true;
}
