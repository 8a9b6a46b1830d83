/*
 * Computes a Photoshop file's size from its header dimensions and three length-prefixed sections.
 * Header values out of range reject the file before the size is worked out; version 1 gets the
 * extension psd and version 2 psb.
 */
#include "CFilePsdSupport.h"

#include "CFileBytes.h"

namespace {
const uint8_t kPsdSign[] = {'8', 'B', 'P', 'S'};
constexpr uint64_t kLargestPsd = 0x100000000ULL;
}  // namespace

CFilePsdSupport::CFilePsdSupport() : CTableFileSupport("FILE_TYPE_PSD", kPsdSign, sizeof kPsdSign) {}

bool CFilePsdSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  const uint16_t version = file.Be16(4);
  if (version != 1 && version != 2) return false;
  const char* ext = version == 1 ? "psd" : "psb";
  SetExt(info, ext);
  if (file.Be32(6) != 0) return false;
  const uint64_t channels = file.Be16(12);
  const uint64_t height = file.Be32(14);
  const uint64_t width = file.Be32(18);
  const uint64_t depth = file.Be16(22);
  // These limits, with a 16-bit depth, also keep the size product far below 64-bit overflow.
  if (channels < 1 || channels > 56 || height < 1 || height > 30000 || width < 1 || width > 30000) return false;
  if (depth == 0 || (depth != 1 && depth % 8 != 0)) return false;

  // Colour-mode data, image resources, layer and mask information: each a length and its bytes.
  const uint64_t window = file.Window();
  uint64_t pos = 26;
  uint64_t sections = 0;
  for (int i = 0; i < 3; ++i) {
    const uint64_t length = file.Be32(pos);
    if (length != 0 && length > window) return false;
    sections += length;
    pos += 4 + length;
  }
  const uint16_t compression = file.Be16(pos);
  if (compression > 1) return false;

  // One-bit images pack eight pixels per byte, rows padded to whole bytes.
  const uint64_t rowBytes = depth == 1 ? (width + 7) / 8 : width * (depth / 8);
  // The 34 and 4 together cover the 26-byte header and three 4-byte section lengths; the 2 is the
  // compression field. Empty sections with 100 by 50 pixels, 3 channels and depth 8 give 38 +
  // 15000 + 2 = 15040.
  const uint64_t total = 34 + sections + 4 + height * channels * rowBytes + 2;
  if (total >= kLargestPsd) return false;
  Accept(info, total, ext);
  return true;
}
