#include "CFileSqlSupport.h"

#include "CFileBytes.h"

namespace {
const uint8_t kSqlSign[] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't'};
constexpr uint64_t kSmallestWalk = 100000000;
constexpr uint64_t kSmallestDatabase = 66;
// The largest file the deep scan reports: no page walk needs to go further.
constexpr uint64_t kLargestWalk = 0x280000000ULL;

bool IsPageType(uint8_t type) { return type == 0 || type == 2 || type == 5 || type == 10 || type == 13; }
}  // namespace

CFileSqlSupport::CFileSqlSupport() : CTableFileSupport("FILE_TYPE_SQLite", kSqlSign, sizeof kSqlSign) {}

bool CFileSqlSupport::GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) {
  CFileBytes file(reader, ScanWindow());
  const uint32_t stored = file.Be16(16);
  const uint64_t page = stored == 1 ? 65536 : stored;
  if (page < 512 || (page & (page - 1)) != 0) return false;

  uint64_t size = page * file.Be32(28);
  if (size == 0) {
    // No page count in the header: walk the pages to the device's end, or as far as a file may go.
    const uint64_t first = 2 * page;
    uint64_t pos = first;
    for (; pos < kLargestWalk && file.OnDevice(pos, 1); pos += page) {
      const uint8_t type = file.U8(pos);
      if (!IsPageType(type)) return false;
      if (type == 13) size = pos + page;
    }
    if (pos - first < kSmallestWalk || size < kSmallestDatabase) return false;
  }
  Accept(info, size, "db");
  return true;
}
