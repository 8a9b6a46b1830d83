/*
 * Accepts cabinets by version and flags, takes their size from the header and builds a text
 * preview of the file names inside. The header test and the listing are templates, so the same
 * code runs over the disk through CFileBytes and over a loaded buffer through CMemoryBytes. Both
 * preview entry points clear the output pointer first and work out a byte bound, which then limits
 * how far the listing goes.
 */
#include "CFileCabSupport.h"

#include "CFileBytes.h"
#include "CMemoryBytes.h"
#include "ListPreviewText.h"

#include <algorithm>

namespace {
const uint8_t kCabSign[] = {'M', 'S', 'C', 'F'};
constexpr uint16_t kVersion13 = 0x0103;
constexpr uint16_t kMostFlags = 4;
constexpr size_t kPreviewBytes = 4096;
constexpr size_t kMostNames = 10;
constexpr uint64_t kEntryFixedBytes = 16;
constexpr size_t kLongestName = 256;

template <class Bytes>
bool IsCabinet(Bytes& file) {
  return file.Le16(24) == kVersion13 && file.Le16(30) <= kMostFlags;
}

// Lists the names (without folders) of the first file entries within the first `length` bytes.
template <class Bytes>
bool ListNames(Bytes& file, uint64_t length, ListPreviewText& text) {
  if (!IsCabinet(file)) return false;
  uint64_t pos = file.Le32(16);
  const uint16_t count = file.Le16(28);
  if (pos >= length || count == 0) return false;
  bool listed = false;
  // The unsigned subtraction is sound because pos never passes length: it starts below it, and
  // each step ends just after a terminator found inside the readable bytes.
  for (size_t i = 0; i < std::min<size_t>(count, kMostNames) && length - pos > kEntryFixedBytes; ++i) {
    uint8_t name[kLongestName];
    const uint64_t nameAt = pos + kEntryFixedBytes;
    const size_t readable = static_cast<size_t>(std::min<uint64_t>(kLongestName, length - nameAt));
    file.Copy(nameAt, name, readable);
    const size_t nameLength = static_cast<size_t>(std::find(name, name + readable, 0) - name);
    // An unterminated name within reach counts as too long.
    if (nameLength == 0 || nameLength == readable) break;
    // Keeps what follows the last backslash, so "docs\a.txt" is listed as "a.txt".
    const uint8_t* base = name;
    for (size_t k = 0; k < nameLength; ++k)
      if (name[k] == '\\') base = name + k + 1;
    // Append stands first so that it still runs once listed is true; the other order would stop
    // after one name.
    listed = text.Append(base, static_cast<size_t>(name + nameLength - base), "\r\n") || listed;
    // The next entry follows the terminator: an entry at 44 named "a.txt" has its name at 60, so
    // the next one starts at 66.
    pos = nameAt + nameLength + 1;
  }
  return listed;
}

template <class Bytes>
bool Preview(Bytes& file, uint64_t length, unsigned char** buffer, unsigned int* outLength) {
  ListPreviewText text(kPreviewBytes);
  // Leaving here keeps the caller's pointer null, as both callers set it before the call.
  if (!ListNames(file, length, text)) return false;
  *buffer = text.Release();
  if (outLength && *outLength) *outLength = kPreviewBytes;
  return true;
}
}  // namespace

CFileCabSupport::CFileCabSupport() : CTableFileSupport("FILE_TYPE_CAB", kCabSign, sizeof kCabSign) {}

bool CFileCabSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  if (!IsCabinet(file)) return false;
  Accept(info, file.Le32(8), "cab");
  return true;
}

bool CFileCabSupport::GetThumbnailData(CDiskMappingPointer& reader, long long size, unsigned char** buffer,
                                       unsigned int* length) {
  if (!buffer) return false;
  *buffer = nullptr;
  CFileBytes file(reader, ScanWindow());
  // A size of zero or less becomes a bound of 0, which no entry offset can satisfy, so nothing is
  // listed.
  const uint64_t bound = size > 0 ? std::min(file.Remaining(), static_cast<uint64_t>(size)) : 0;
  return Preview(file, bound, buffer, length);
}

bool CFileCabSupport::GetPreviewData(void* data, long long size, unsigned char** buffer, unsigned int* length) {
  if (!buffer) return false;
  *buffer = nullptr;
  // Null data is treated like an empty buffer.
  const uint64_t bound = data && size > 0 ? static_cast<uint64_t>(size) : 0;
  CMemoryBytes file(static_cast<const uint8_t*>(data), bound);
  return Preview(file, bound, buffer, length);
}
