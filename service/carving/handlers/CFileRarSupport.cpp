/*
 * Sizes a RAR archive and lists its top-level names by walking the same chain of blocks.
 * FirstBlock checks the main header and gives the position of the block after it; GetRawFileInfo
 * goes on from there to the exact end block, while ListNames stops at the first block that is not
 * a file. The templates let Preview serve both a disk reader and a memory buffer.
 */
#include "CFileRarSupport.h"

#include "CFileBytes.h"
#include "CMemoryBytes.h"
#include "ListPreviewText.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {
const uint8_t kRarSign[] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
const uint8_t kEndBlock[] = {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};

constexpr uint8_t kMainHeader = 0x73;
constexpr uint8_t kFileHeader = 0x74;
constexpr uint16_t kLongBlock = 0x8000;  // a 4-byte packed size follows the header
constexpr uint16_t kLargeFile = 0x0100;  // 64-bit sizes: the name moves 8 bytes on
constexpr size_t kPreviewBytes = 4096;
constexpr size_t kMostNames = 11;

// The first block after the marker and the main header; 0 when the main header is not one.
template <class Bytes>
uint64_t FirstBlock(Bytes& file) {
  if (file.U8(9) != kMainHeader || (file.Le16(10) & kLongBlock)) return 0;
  // The marker takes 7 bytes and the main header's size sits at 12, so a 13-byte header puts the
  // first block at 20.
  return 7 + uint64_t{file.Le16(12)};
}

bool IsEndBlock(const uint8_t* block) { return std::memcmp(block, kEndBlock, sizeof kEndBlock) == 0; }

// Lists the top-level names of the file blocks.
template <class Bytes>
bool ListNames(Bytes& file, ListPreviewText& text) {
  uint64_t pos = FirstBlock(file);
  if (pos == 0) return false;
  std::vector<std::string> listed;
  while (listed.size() < kMostNames && file.OnDevice(pos, sizeof kEndBlock)) {
    uint8_t head[sizeof kEndBlock];
    file.Copy(pos, head, sizeof head);
    if (IsEndBlock(head) || head[2] != kFileHeader) break;
    const uint16_t flags = static_cast<uint16_t>(head[3] | head[4] << 8);
    const uint64_t nameAt = pos + ((flags & kLargeFile) ? 40 : 32);
    // The block's fixed fields and a name's first byte must lie in the data.
    if (!file.OnDevice(pos, nameAt - pos + 1)) break;
    const uint16_t nameLength = file.Le16(pos + 26);
    // The name buffer holds 255 bytes; a longer or empty name is left out, but the walk goes on.
    if (nameLength >= 1 && nameLength <= 255 && file.OnDevice(nameAt, nameLength)) {
      uint8_t name[255];
      file.Copy(nameAt, name, nameLength);
      // Cuts the name at its first backslash, so docs\a.txt and docs\b.txt list docs once; a name
      // starting with a backslash is skipped.
      const size_t top = static_cast<size_t>(std::find(name, name + nameLength, '\\') - name);
      std::string entry(reinterpret_cast<const char*>(name), top);
      if (top > 0 && std::find(listed.begin(), listed.end(), entry) == listed.end() && text.Append(name, top, "\n"))
        listed.push_back(std::move(entry));
    }
    const uint64_t next = pos + file.Le16(pos + 5) + uint64_t{file.Le32(pos + 7)};
    // A block whose header and packed sizes are both zero would otherwise be read again forever.
    if (next <= pos) break;
    pos = next;
  }
  return !listed.empty();
}

template <class Bytes>
bool Preview(Bytes& file, unsigned char** buffer, unsigned int* length) {
  ListPreviewText text(kPreviewBytes);
  if (!ListNames(file, text)) return false;
  *buffer = text.Release();
  if (length && *length) *length = kPreviewBytes;
  return true;
}
}  // namespace

CFileRarSupport::CFileRarSupport() : CTableFileSupport("FILE_TYPE_RAR", kRarSign, sizeof kRarSign) {}

bool CFileRarSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  uint64_t pos = FirstBlock(file);
  if (pos == 0) return false;
  // Every block is at least its 7-byte head long, so the walk ends within the device.
  for (;;) {
    if (!file.OnDevice(pos, sizeof kEndBlock)) return false;
    uint8_t head[sizeof kEndBlock];
    file.Copy(pos, head, sizeof head);
    if (IsEndBlock(head)) {
      Accept(info, pos + sizeof kEndBlock, "rar");
      return true;
    }
    const uint8_t type = head[2];
    const uint16_t flags = static_cast<uint16_t>(head[3] | head[4] << 8);
    const uint16_t headerSize = static_cast<uint16_t>(head[5] | head[6] << 8);
    const bool longBlock = type == kFileHeader || (flags & kLongBlock);
    // Types 0x75 to 0x7A must carry the long flag; a file header counts its packed size with or
    // without it.
    if (type != kFileHeader && !(type >= 0x75 && type <= 0x7A && (flags & kLongBlock))) return false;
    if (headerSize < sizeof kEndBlock) return false;
    // A block at 20 with a 45-byte header and 1000 packed bytes moves the walk to 1065.
    pos += headerSize + (longBlock ? uint64_t{file.Le32(pos + 7)} : 0);
  }
}

bool CFileRarSupport::GetThumbnailData(CDiskMappingPointer& reader, long long, unsigned char** buffer,
                                       unsigned int* length) {
  if (!buffer) return false;
  *buffer = nullptr;
  CFileBytes file(reader, ScanWindow());
  // Preview writes the buffer only after a name was listed, so when it fails the caller's pointer
  // stays null.
  return Preview(file, buffer, length);
}

bool CFileRarSupport::GetPreviewData(void* data, long long size, unsigned char** buffer, unsigned int* length) {
  if (!buffer) return false;
  *buffer = nullptr;
  // Sizes under 8, negative ones included, become 0, so the cast cannot turn a negative size into
  // a huge one.
  CMemoryBytes file(static_cast<const uint8_t*>(data), size >= 8 ? static_cast<uint64_t>(size) : 0);
  return Preview(file, buffer, length);
}
