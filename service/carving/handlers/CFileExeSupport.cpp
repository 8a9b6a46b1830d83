/*
 * Recognises PE images behind an MZ header and measures how far their data reaches. GetRawFileInfo
 * first wants the reserved MZ words to be zero, then follows the offset at 60 to the PE header,
 * whose characteristics pick the extension. Section data, relocations and the symbol table then
 * propose ends, and the furthest becomes the size.
 */
#include "CFileExeSupport.h"

#include "CFileBytes.h"

#include <algorithm>

namespace {
const uint8_t kMzSign[] = {'M', 'Z'};
constexpr uint16_t kExecutableImage = 0x0002;
constexpr uint16_t kDll = 0x2000;
constexpr uint64_t kSectionHeaderBytes = 40;
constexpr uint64_t kSymbolBytes = 18;
constexpr uint64_t kRelocationBytes = 10;
constexpr uint32_t kLargestSymbolCount = 65535;

// The reserved words of the MZ header: four from 28 and ten from 40.
bool ReservedWordsAreZero(CFileBytes& file) {
  for (uint64_t k = 0; k < 4; ++k)
    if (file.Le16(28 + 2 * k) != 0) return false;
  for (uint64_t k = 0; k < 10; ++k)
    if (file.Le16(40 + 2 * k) != 0) return false;
  return true;
}
}  // namespace

CFileExeSupport::CFileExeSupport() : CTableFileSupport("FILE_TYPE_PE", kMzSign, sizeof kMzSign) {}

bool CFileExeSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  if (!ReservedWordsAreZero(file)) return false;
  const uint64_t pe = file.Le32(60);
  if (pe == 0 || !file.OnDevice(pe, 24) || file.U8(pe) != 'P' || file.U8(pe + 1) != 'E') return false;
  const uint16_t characteristics = file.Le16(pe + 22);
  // A DLL leaves with its extension set but without bValid or a size, because the answer is false.
  if (characteristics & kDll) {
    SetExt(info, "dll");
    return false;
  }
  if (!(characteristics & kExecutableImage)) return false;
  SetExt(info, "exe");

  // The file ends with the furthest of the section data, the relocations and the symbol table.
  uint64_t size = 0;
  const uint64_t sections = file.Le16(pe + 6);
  // The section table follows 24 bytes of signature and file header plus the optional header: with
  // pe at 128 and 224 optional bytes it starts at 376.
  const uint64_t table = pe + 24 + file.Le16(pe + 20);
  for (uint64_t i = 0; i < sections && file.OnDevice(table + i * kSectionHeaderBytes, kSectionHeaderBytes); ++i) {
    const uint64_t header = table + i * kSectionHeaderBytes;
    const uint64_t rawSize = file.Le32(header + 16);
    // Raw data of 512 bytes at 1024 proposes 1536; a raw size that is zero or no multiple of 32
    // proposes nothing.
    if (rawSize != 0 && rawSize % 32 == 0) size = std::max(size, file.Le32(header + 20) + rawSize);
    const uint64_t relocations = file.Le16(header + 32);
    if (relocations != 0) size = std::max(size, file.Le32(header + 24) + kRelocationBytes * relocations);
  }
  const uint64_t symbols = file.Le32(pe + 16);
  if (symbols >= 1 && symbols <= kLargestSymbolCount)
    size = std::max(size, file.Le32(pe + 12) + kSymbolBytes * symbols);

  info->bValid = 1;
  info->bFlags |= FLAG_VALID;
  // With no usable end the file still counts as valid, only without FLAG_SIZE.
  if (size != 0) {
    info->llFileSize = size;
    info->bFlags |= FLAG_SIZE;
  }
  return true;
}
