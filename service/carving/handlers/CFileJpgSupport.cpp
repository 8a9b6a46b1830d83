#include "CFileJpgSupport.h"

#include "CFileBytes.h"

#include <algorithm>
#include <cstring>

namespace {
const uint8_t kJpgSign[] = {0xFF, 0xD8, 0xFF};
const uint8_t kMotionJpegFrame[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x41, 0x56, 0x49, 0x31, 0x00, 0x00};
const uint8_t kBareJfif[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46,
                             0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

constexpr uint64_t kHeaderWalkLimit = 0x4B00000;
constexpr uint64_t kLargestScan = 0x1DFFFFF;
constexpr uint64_t kZeroRunFrom = 0x800001;
constexpr uint64_t kReadChunk = 0x780000;
constexpr uint64_t kSmallestEnd = 2046;
constexpr uint32_t kTinySide = 47;

// Markers whose segment is skipped by its length during the header walk.
bool IsSkippedSegment(uint8_t m) {
  return (m >= 0x02 && m <= 0xBF) || m == 0xC0 || m == 0xC2 || m == 0xC8 || m == 0xCC || m == 0xCF ||
         (m >= 0xD0 && m <= 0xD7) || (m >= 0xDB && m <= 0xDE) || (m >= 0xE0 && m <= 0xEF) || (m >= 0xF0 && m <= 0xFD) ||
         m == 0xFE;
}

bool HuffmanSegmentIsSound(CFileBytes& file, uint64_t i) {
  const uint64_t length = static_cast<uint64_t>(file.Be16(i + 2)) + 2;
  if (length < 18) return false;
  const uint64_t end = i + length;
  uint64_t p = i + 4;
  while (p < end) {
    if (file.U8(p) & 0xEC) return false;
    uint64_t codes = 0;
    for (uint64_t k = 1; k <= 16; ++k) codes += file.U8(p + k);
    if (codes > 255) return false;
    p += codes + 17;
  }
  return p == end;
}

// A baseline image of at most 47 x 47 pixels whose first segment is APP0.
bool IsTinyJfif(CFileBytes& file) {
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t i = 2;
  while (file.U8(i) == 0xFF && i + 8 < kHeaderWalkLimit && file.OnDevice(i, 9)) {
    const uint8_t m = file.U8(i + 1);
    if (m == 0xFF) {
      i += 1;
    } else if (m == 0xC0) {
      height = file.Be16(i + 5);
      width = file.Be16(i + 7);
      break;
    } else {
      i += static_cast<uint64_t>(file.Be16(i + 2)) + 2;
    }
  }
  return file.U8(3) == 0xE0 && width >= 1 && width <= kTinySide && height >= 1 && height <= kTinySide;
}

// The first offset from `c` on where the zero-run test applies (past kZeroRunFrom, every 508th
// byte of a read chunk except its first).
uint64_t NextZeroRunTest(uint64_t c) {
  c = std::max(c, kZeroRunFrom);
  const uint64_t chunk = c - c % kReadChunk;
  const uint64_t inChunk = c % kReadChunk;
  const uint64_t next = inChunk == 0 ? 508 : (inChunk + 507) / 508 * 508;
  return next < kReadChunk ? chunk + next : chunk + kReadChunk + 508;
}

bool ZeroToBlockEnd(CFileBytes& file, uint64_t from) {
  const uint64_t blockEnd = (from / 512 + 1) * 512;
  for (uint64_t k = from; k < blockEnd; ++k)
    if (file.U8(k) != 0) return false;
  return true;
}
}  // namespace

CFileJpgSupport::CFileJpgSupport() : CTableFileSupport("FILE_TYPE_JPG", kJpgSign, sizeof kJpgSign) {}

bool CFileJpgSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  uint8_t head[sizeof kBareJfif];
  file.Copy(0, head, sizeof head);
  if (std::memcmp(head, kMotionJpegFrame, sizeof kMotionJpegFrame) == 0 ||
      std::memcmp(head, kBareJfif, sizeof kBareJfif) == 0)
    return false;
  if (IsTinyJfif(file)) return false;

  uint64_t i = 2;
  while (file.U8(i) == 0xFF && i + 4 < kHeaderWalkLimit) {
    if (!file.OnDevice(i, 4)) return false;
    const uint8_t m = file.U8(i + 1);
    if (m == 0xFF) {
      i += 1;
      continue;
    }
    if (m == 0xC4 && !HuffmanSegmentIsSound(file, i)) return false;
    if (m != 0xC4 && !IsSkippedSegment(m)) break;
    i += static_cast<uint64_t>(file.Be16(i + 2)) + 2;
  }
  if (file.U8(i + 1) != 0xDA) return false;

  info->llFileSize = i + 1;
  info->bFlags |= FLAG_SIZE;
  uint64_t c = i + 1;
  uint64_t size = 0;
  bool accepted = false;
  for (;; ++c) {
    // Bytes up to the next 0xFF, the next zero-run test, the scan limit or the device end need
    // no look of their own: they are skipped a span at a time.
    c = file.Find(c, std::min({NextZeroRunTest(c), kLargestScan + 1, file.Remaining()}), 0xFF);
    if (!file.OnDevice(c, 1)) {
      // The device ends inside the scan data: the file ends with the device.
      size = file.Remaining();
      break;
    }
    if (c > kLargestScan) {
      size = c + 2;
      accepted = true;
      break;
    }
    const uint8_t b = file.U8(c);
    const uint64_t inChunk = c % kReadChunk;
    if (c >= kZeroRunFrom && inChunk != 0 && inChunk % 508 == 0 && b == 0 && file.U8(c + 1) == 0 &&
        file.U8(c + 2) == 0 && file.U8(c + 3) == 0) {
      size = c + 2;
      accepted = true;
      break;
    }
    if (b != 0xFF) continue;
    const uint8_t n = file.U8(c + 1);
    if (n == 0x00 || (n >= 0xD0 && n <= 0xD7)) continue;
    if (n == 0xD9) {
      const uint64_t inBlock = c % 512;
      if (inBlock == 510 || inBlock == 511 || ZeroToBlockEnd(file, c + 2)) {
        size = c + 2;
        break;
      }
      continue;
    }
    size = c + 2;
    break;
  }
  if (!accepted && c <= kSmallestEnd) return false;
  Accept(info, size, "jpg");
  return true;
}
