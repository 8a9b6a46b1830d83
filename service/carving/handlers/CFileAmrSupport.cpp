#include "CFileAmrSupport.h"

#include "CFileBytes.h"

namespace {
const uint8_t kAmrSign[] = {'#', '!', 'A', 'M', 'R', '\n'};
// Narrow-band frame lengths by mode, header byte included.
const uint64_t kFrameBytes[8] = {13, 14, 16, 18, 20, 21, 27, 32};
constexpr uint64_t kSmallestAmr = 39;

// A frame header: no bit of the frame-type's neighbours set, a speech mode, not the start of zeros.
bool IsFrameHeader(CFileBytes& file, uint64_t pos) {
  const uint8_t b = file.U8(pos);
  if ((b & 0x83) != 0 || b > 63) return false;
  return b != 0 || file.U8(pos + 1) != 0 || file.U8(pos + 2) != 0 || file.U8(pos + 3) != 0;
}
}  // namespace

CFileAmrSupport::CFileAmrSupport() : CTableFileSupport("FILE_TYPE_AMR", kAmrSign, sizeof kAmrSign) {}

bool CFileAmrSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  uint64_t pos = sizeof kAmrSign;
  if (!IsFrameHeader(file, pos)) return false;
  // Each frame moves the walk on by at least 13 bytes; a frame starting past the device ends it.
  while (IsFrameHeader(file, pos)) {
    pos += kFrameBytes[file.U8(pos) >> 3];
    if (!file.OnDevice(pos, 1)) break;
  }
  if (pos < kSmallestAmr) return false;
  Accept(info, pos, "amr");
  return true;
}
