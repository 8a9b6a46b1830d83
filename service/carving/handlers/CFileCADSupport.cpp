/*
 * Carves DWG drawings and extracts their embedded preview. The format is not asked for a length:
 * GetRawFileInfo scans 512-byte blocks until one ends in zeros and takes the last non-zero word as
 * the end. The preview path is separate and works on a drawing already in memory, following the
 * address in its header to a picture entry and putting a BMP file header in front of that picture.
 */
#include "CFileCADSupport.h"

#include "ByteOrder.h"
#include "CFileBytes.h"

#include <cstring>
#include <limits>
#include <new>

namespace {
const uint8_t kDwgSign[] = {'A', 'C', '1', '0'};
constexpr uint64_t kBlockBytes = 512;
constexpr uint64_t kSmallestDwg = 513;
constexpr uint64_t kPictureEntryAt = 30;  // the second entry of the picture list
constexpr uint64_t kPictureEntryBytes = 9;
constexpr uint32_t kBmpFileHeaderBytes = 14;
constexpr uint32_t kBmpDataOffset = 1078;
}  // namespace

CFileCADSupport::CFileCADSupport() : CTableFileSupport("FILE_TYPE_CAD", kDwgSign, sizeof kDwgSign) {}

bool CFileCADSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  const uint64_t window = file.Window();
  // The drawing ends at its last non-zero word once a 512-byte block ends in 16 zero bytes.
  uint64_t end = 0;
  uint8_t block[kBlockBytes];
  for (uint64_t at = 0; at < window; at += kBlockBytes) {
    // Rounded down to whole words so that the loop below reads only bytes that were copied.
    const uint64_t count = std::min(kBlockBytes, window - at) / 4 * 4;
    file.Copy(at, block, count);
    for (uint64_t w = 0; w < count; w += 4)
      if (LoadLe(block + w, 4) != 0) end = at + w + 4;
    // Only a full block can end the drawing. With the last non-zero word at 1000, the block 512 to
    // 1023 ends in zeros and the size is 1004. If the first block already ends in zeros, end is at
    // most 496 and the candidate is refused.
    if (count == kBlockBytes && LoadLe(block + kBlockBytes - 16, 8) == 0 && LoadLe(block + kBlockBytes - 8, 8) == 0) {
      if (end < kSmallestDwg) return false;
      Accept(info, end, "dwg");
      return true;
    }
  }
  return false;
}

bool CFileCADSupport::GetPreviewData(void* data, long long size, unsigned char** buffer, unsigned int* length) {
  return GetPreivewBitmap(static_cast<const uint8_t*>(data), size, buffer, length);
}

bool CFileCADSupport::GetPreivewBitmap(const uint8_t* data, long long size, unsigned char** buffer,
                                       unsigned int* length) {
  if (!buffer || !data || size < static_cast<long long>(sizeof kDwgSign)) return false;
  *buffer = nullptr;
  const uint64_t bytes = static_cast<uint64_t>(size);
  // The address read next occupies bytes 13 to 16, hence at least 17 bytes.
  if (std::memcmp(data, kDwgSign, sizeof kDwgSign) != 0 || bytes < 17) return false;
  // The picture section's address, and its entry, must lie inside the data.
  const int64_t address = static_cast<int32_t>(LoadLe(data + 13, 4));
  if (address < 0) return false;
  const uint64_t entry = static_cast<uint64_t>(address) + kPictureEntryAt;
  // Compared by subtraction, after entry is known not to exceed bytes, so the difference cannot
  // wrap.
  if (entry > bytes || bytes - entry < kPictureEntryBytes) return false;
  const uint8_t code = data[entry];
  const uint64_t start = LoadLe(data + entry + 1, 4);
  const uint64_t picture = LoadLe(data + entry + 5, 4);
  if ((code != 2 && code != 3) || start == 0 || picture == 0 || start >= bytes || picture > bytes - start) return false;

  uint64_t n = picture + 54;
  if (picture >= 2 && LoadLe(data + start, 2) <= 8) n += 4ULL << LoadLe(data + start, 2);
  // The total is reported through an unsigned int, so it must fit in 32 bits.
  if (n + kBmpFileHeaderBytes > std::numeric_limits<uint32_t>::max()) return false;
  // The trailing parentheses zero the buffer, so header fields and tail bytes not written below
  // are 0.
  auto* out = new (std::nothrow) unsigned char[n + kBmpFileHeaderBytes]();
  if (!out) return false;
  out[0] = 'B';
  out[1] = 'M';
  for (int k = 0; k < 4; ++k) out[2 + k] = static_cast<unsigned char>(n >> (8 * k));
  for (int k = 0; k < 4; ++k) out[10 + k] = static_cast<unsigned char>(kBmpDataOffset >> (8 * k));
  std::memcpy(out + kBmpFileHeaderBytes, data + start, picture);
  *buffer = out;
  if (length) *length = static_cast<unsigned int>(n + kBmpFileHeaderBytes);
  return true;
}
