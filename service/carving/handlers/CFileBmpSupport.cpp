/*
 * Recognises BMP files from their first 18 bytes and takes the size from the header.
 * GetFileSizeAtOnce supplies that size from the bytes it is handed, and GetRawFileInfo repeats the
 * same header test on bytes it reads itself. A failed test there only leaves the valid mark unset;
 * the candidate is still accepted as bmp.
 */
#include "CFileBmpSupport.h"

#include "ByteOrder.h"
#include "CFileBytes.h"

#include <cstring>

namespace {
const uint8_t kBmpSign[] = {'B', 'M'};
constexpr uint64_t kUnknownBmpSize = 512;

uint32_t Le32(const uint8_t* p) { return static_cast<uint32_t>(LoadLe(p, 4)); }

// The first 18 bytes look like a BMP file header followed by a known info-header size.
bool LooksLikeBmp(const uint8_t* h) {
  if (h[0] != 'B' || h[1] != 'M') return false;
  if (h[6] || h[7] || h[8] || h[9]) return false;
  const uint8_t headerSize = h[14];
  if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 64 &&
      headerSize != 108 && headerSize != 124)
    return false;
  if (h[15] || h[16] || h[17]) return false;
  const uint32_t fileSize = Le32(h + 2);
  // The pixel data must start inside the stated size, and 64 bytes or fewer is refused: offset 54
  // with size 65 passes.
  return Le32(h + 10) < fileSize && fileSize > 64;
}
}  // namespace

CFileBmpSupport::CFileBmpSupport() : CTableFileSupport("FILE_TYPE_BMP", kBmpSign, sizeof kBmpSign) {}

bool CFileBmpSupport::HasFileSizeAtOnce() { return true; }

uint64_t CFileBmpSupport::GetFileSizeAtOnce(unsigned char* bytes) {
  return LooksLikeBmp(bytes) ? Le32(bytes + 2) : kUnknownBmpSize;
}

bool CFileBmpSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  uint8_t header[18];
  file.Copy(0, header, sizeof header);
  SetExt(info, "bmp");
  if (LooksLikeBmp(header)) {
    info->bValid = 1;
    info->bFlags |= FLAG_VALID;
  }
  return true;
}
