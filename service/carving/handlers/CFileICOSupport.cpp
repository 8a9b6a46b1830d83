/*
 * Accepts icon files whose first directory entry is plausible, and sizes them as the end of that
 * entry's image. The four signature bytes are common in other data, so GetRawFileInfo relies on
 * strict tests of the entry's fields.
 */
#include "CFileICOSupport.h"

#include "CFileBytes.h"

namespace {
const uint8_t kIcoSign[] = {0x00, 0x00, 0x01, 0x00};
constexpr uint64_t kLargestIcon = 1048576;
}  // namespace

CFileICOSupport::CFileICOSupport() : CTableFileSupport("FILE_TYPE_ICON", kIcoSign, sizeof kIcoSign) {}

bool CFileICOSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  if (file.Le16(0) != 0 || file.Le16(2) != 1) return false;
  const uint8_t reserved = file.U8(9);
  if (reserved != 0 && reserved != 0xFF) return false;
  if (file.Le16(10) > 1 || file.U8(6) != file.U8(7)) return false;
  const uint16_t bits = file.Le16(12);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 32) return false;
  const uint64_t imageOffset = file.Le32(18);
  const uint64_t imageBytes = file.Le32(14);
  // Image data cannot overlap the directory, which takes 6 bytes plus 16 an entry: three entries
  // need an offset of at least 54.
  if (imageOffset < static_cast<uint64_t>(file.Le16(4)) * 16 + 6 || imageBytes == 0) return false;
  const uint64_t size = imageOffset + imageBytes;
  // Size and flag are set before the limit is tested, so they remain in info even when the icon is
  // refused as too large.
  info->llFileSize = size;
  info->bFlags |= FLAG_SIZE;
  if (size > kLargestIcon) return false;
  Accept(info, size, "ico");
  return true;
}
