#include "CFile7zSupport.h"

#include "ByteOrder.h"

namespace {
const uint8_t k7zSign[] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
// The newest format version the start header is read for (0.4 is what current tools write).
constexpr uint8_t kNewestMinorVersion = 4;
constexpr uint64_t kStartHeaderBytes = 32;
constexpr uint64_t kLargestArchive = 10737418240ULL;
// Reported when the start header cannot be read.
constexpr uint64_t kUnknownSize = 512;
}  // namespace

CFile7zSupport::CFile7zSupport() : CTableFileSupport("FILE_TYPE_7Z", k7zSign, sizeof k7zSign) {}

bool CFile7zSupport::HasFileSizeAtOnce() { return true; }

uint64_t CFile7zSupport::GetFileSizeAtOnce(unsigned char* bytes) {
  if (!bytes || bytes[6] != 0 || bytes[7] > kNewestMinorVersion) return kUnknownSize;
  const uint64_t nextHeaderOffset = LoadLe(bytes + 12, 8);
  const uint64_t nextHeaderSize = LoadLe(bytes + 20, 8);
  // Each part alone below the limit, so the sum cannot wrap.
  if (nextHeaderOffset >= kLargestArchive || nextHeaderSize >= kLargestArchive) return kUnknownSize;
  const uint64_t size = kStartHeaderBytes + nextHeaderOffset + nextHeaderSize;
  return size < kLargestArchive ? size : kUnknownSize;
}

bool CFile7zSupport::GetRawFileInfo(CDiskMappingPointer&, SUPERREC_FILEINFO* info) {
  SetExt(info, "7z");
  info->bValid = 1;
  info->bFlags |= FLAG_VALID;
  return true;
}
