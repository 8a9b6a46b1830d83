/*
 * Sizes Ogg files by adding up consecutive pages and picks the extension from where a Theora
 * header stands. GetRawFileInfo accepts only a page that begins a stream, then walks until the
 * page signature no longer follows.
 */
#include "CFileOGGSupport.h"

#include "CFileBytes.h"

#include <cstring>

namespace {
const uint8_t kOggSign[] = {'O', 'g', 'g', 'S', 0};
const uint8_t kTheora[] = {0x80, 't', 'h', 'e', 'o', 'r', 'a'};
constexpr uint64_t kSmallestPage = 27;
constexpr uint64_t kLargestPage = 27 + 255 + 255 * 255;
constexpr uint64_t kSmallestOgg = 281;

bool HasTheoraAt(CFileBytes& file, uint64_t off) {
  uint8_t bytes[sizeof kTheora];
  file.Copy(off, bytes, sizeof bytes);
  return std::memcmp(bytes, kTheora, sizeof kTheora) == 0;
}
}  // namespace

CFileOGGSupport::CFileOGGSupport() : CTableFileSupport("FILE_TYPE_OGG", kOggSign, sizeof kOggSign) {}

bool CFileOGGSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  // Bit 0x02 marks a stream's first page; a match on a later page is not a file's start.
  if (!(file.U8(5) & 0x02)) return false;

  uint64_t total = 0;
  // Pages read through the reader, past its window, up to the device end; each page moves the
  // walk on by at least 27 bytes.
  while (file.OnDevice(total, kSmallestPage)) {
    uint8_t head[5];
    file.Copy(total, head, sizeof head);
    if (std::memcmp(head, kOggSign, sizeof kOggSign) != 0) break;
    const uint64_t segments = file.U8(total + 26);
    // A page is its 27-byte header, one length byte per segment and the segments: lengths 255 and
    // 10 make 27 + 2 + 265 = 294.
    uint64_t length = kSmallestPage + segments;
    for (uint64_t k = 0; k < segments; ++k) length += file.U8(total + kSmallestPage + k);
    if (length > kLargestPage) break;
    total += length;
  }
  // Offset 28 is where the data of a first page with a single segment begins.
  const char* ext = HasTheoraAt(file, 28) ? "ogm" : HasTheoraAt(file, 120) ? "ogv" : "ogg";
  SetExt(info, ext);
  if (total < kSmallestOgg) return false;
  Accept(info, total, ext);
  return true;
}
