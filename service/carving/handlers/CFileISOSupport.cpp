/*
 * Sizes ISO 9660 images from their volume descriptor and lists root directory names as a text
 * preview. GetRawFileInfo reads fields relative to the descriptor, whereas both preview methods
 * work from the image's start and add kDescriptorOffset. They share ListNames, a template so that
 * the same walk runs over the device and over a memory buffer.
 */
#include "CFileISOSupport.h"

#include "CDiskMappingPointer.h"
#include "CFileBytes.h"
#include "CMemoryBytes.h"
#include "ListPreviewText.h"

#include <algorithm>
#include <cstring>

namespace {
const uint8_t kIsoSign[] = {0x01, 'C', 'D', '0', '0', '1'};
constexpr uint64_t kDescriptorOffset = 32768;
constexpr uint64_t kSmallestImage = kDescriptorOffset + 512;
constexpr uint64_t kSectorBytes = 2048;
constexpr uint8_t kRootRecordBytes = 34;
constexpr size_t kMemoryPreviewBytes = 4096;
constexpr size_t kDevicePreviewBytes = 2048;
constexpr size_t kMostNames = 11;
constexpr size_t kNameCountedAtMost = 100;
constexpr uint64_t kNameAt = 33;

// Lists the names of the root directory's first entries ("." and ".." have names shorter than
// three bytes). `length` (at most the bytes that can be read) bounds every read; `budget` bounds the names' counted
// lengths.
template <class Bytes>
bool ListNames(Bytes& file, uint64_t length, size_t budget, ListPreviewText& text) {
  const uint64_t descriptor = kDescriptorOffset;
  uint8_t head[6];
  file.Copy(descriptor, head, sizeof head);
  if (std::memcmp(head, kIsoSign, sizeof kIsoSign) != 0 || file.U8(descriptor + 156) != kRootRecordBytes) return false;
  // The root record starts at 156 and holds its extent two bytes in; extent 23 puts the directory
  // at byte 47104.
  uint64_t pos = file.Le32(descriptor + 158) * kSectorBytes;
  if (pos >= length) return false;
  size_t listed = 0;
  size_t counted = 0;
  while (pos < length && listed < kMostNames) {
    const uint8_t recordLength = file.U8(pos);
    // A zero length marks the unused rest of a sector; stopping here also keeps the walk from
    // standing still.
    if (recordLength == 0) break;
    const uint8_t nameLength = file.U8(pos + 32);
    if (nameLength >= 3) {
      // A long name counts as at most 100 bytes against the budget, and the name that would exceed
      // it ends the list.
      counted += std::min<size_t>(nameLength, kNameCountedAtMost);
      if (counted > budget || pos + kNameAt + nameLength > length) break;
      uint8_t name[255];
      file.Copy(pos + kNameAt, name, nameLength);
      if (!text.Append(name, nameLength, "\n")) break;
      ++listed;
    }
    pos += recordLength;
  }
  return listed > 0;
}
}  // namespace

CFileISOSupport::CFileISOSupport() : CTableFileSupport("FILE_TYPE_ISO", kIsoSign, sizeof kIsoSign) {}

bool CFileISOSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  const int64_t position = reader.m_Base + reader.m_Pos;
  // The signature lies 32768 bytes into the image, so a match nearer than that to the device's
  // start has no room for the image's beginning.
  if (position < static_cast<int64_t>(kDescriptorOffset)) return false;
  CFileBytes file(reader, ScanWindow());
  const uint32_t blocks = file.Le32(80);
  const uint16_t blockBytes = file.Le16(128);
  // The descriptor stores both numbers in little-endian and again in big-endian order; copies that
  // disagree reveal a chance match.
  if (blocks != file.Be32(84) || blockBytes != file.Be16(130)) return false;
  // Widening before the product matters: 3,000,000 blocks of 2048 bytes make 6,144,000,000, beyond
  // 32 bits.
  const uint64_t size = uint64_t{blocks} * blockBytes;
  if (size <= kSmallestImage) return false;
  Accept(info, size, "iso");
  return true;
}

bool CFileISOSupport::GetThumbnailData(CDiskMappingPointer& reader, long long, unsigned char** buffer,
                                       unsigned int* length) {
  if (!buffer || !length) return false;
  *buffer = nullptr;
  CFileBytes file(reader, ScanWindow());
  ListPreviewText text(kDevicePreviewBytes);
  *length = kDevicePreviewBytes;
  if (!ListNames(file, file.Remaining(), kDevicePreviewBytes - 1, text)) return false;
  *buffer = text.Release();
  return true;
}

bool CFileISOSupport::GetPreviewData(void* data, long long size, unsigned char** buffer, unsigned int* length) {
  if (!buffer || !length || !data) return false;
  *buffer = nullptr;
  // A buffer that ends before the descriptor's offset has nothing to list.
  if (size <= static_cast<long long>(kDescriptorOffset - 1)) return false;
  const uint64_t bound = static_cast<uint64_t>(size);
  CMemoryBytes file(static_cast<const uint8_t*>(data), bound);
  ListPreviewText text(kMemoryPreviewBytes);
  if (!ListNames(file, bound, kMemoryPreviewBytes, text)) return false;
  *buffer = text.Release();
  return true;
}
