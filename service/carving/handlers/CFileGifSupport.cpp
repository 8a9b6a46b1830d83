/*
 * Finds GIF pictures by their version text and sizes them by walking their blocks. The starts
 * table gets only the four bytes both versions share, so GetComplexFileType has to compare all
 * six. GetRawFileInfo skips the header and the global colour table, then steps over images and
 * extensions until the trailer, an unknown byte or the window's end settles the size.
 */
#include "CFileGifSupport.h"

#include "CFileBytes.h"
#include "CSignStartTable.h"

#include <cstring>

namespace {
constexpr uint64_t kSmallestGif = 43;

// The low three bits give the table's size: flags 0xF7 mean 3 << 8, or 768 bytes, for 256 colours
// of three bytes.
uint64_t ColourTableBytes(uint8_t flags) { return (flags & 0x80) ? 3ULL << ((flags & 7) + 1) : 0; }
}  // namespace

CFileGifSupport::CFileGifSupport() : CTableFileSupport("FILE_TYPE_GIF", nullptr, 0) {}

bool CFileGifSupport::HasFileSign() { return false; }

bool CFileGifSupport::GetComplexFileType(const unsigned char* bytes) {
  return std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0;
}

bool CFileGifSupport::GetComplexFileStarts(CSignStartTable& starts) {
  starts.Add(0, reinterpret_cast<const uint8_t*>("GIF8"), 4);
  return true;
}

bool CFileGifSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  const uint64_t window = file.Window();
  const uint64_t first = 13 + ColourTableBytes(file.U8(10));
  if (first >= window && file.U8(first) != ',' && file.U8(first) != '!') return false;

  uint64_t size = 0;
  if (file.U8(first - 2) == 0x00 && file.U8(first - 1) == 0x3B) {
    size = first;
  } else {
    uint64_t p = first;
    // Skips data sub-blocks; each step advances by at least one byte and stops past the window.
    auto skipSubBlocks = [&] {
      while (p <= window) {
        const uint8_t n = file.U8(p);
        p += static_cast<uint64_t>(n) + 1;
        if (n == 0) break;
      }
    };
    bool ended = false;
    while (p <= window && !ended) {
      if (!file.OnDevice(p, 1)) return false;
      switch (file.U8(p)) {
        case 0x3B:
          size = p + 1;
          ended = true;
          break;
        case 0x2C:
          // An image this close to half the window is not followed; the size then stops at its
          // descriptor.
          if (p + 20 >= window / 2) {
            size = p;
            ended = true;
            break;
          }
          // Ten descriptor bytes and the LZW code size byte come before the sub-blocks, with any
          // local colour table between them.
          p += 11 + ColourTableBytes(file.U8(p + 9));
          skipSubBlocks();
          break;
        case 0x21:
          p += 2;
          skipSubBlocks();
          break;
        default:
          // A byte that opens no known block ends the file just before it.
          size = p;
          ended = true;
          break;
      }
    }
    if (!ended) size = p;
  }
  if (size < kSmallestGif || size > UINT32_MAX) return false;
  Accept(info, size, "gif");
  return true;
}
