// xar archives: the header, then the compressed table of contents it gives the length of.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Checks the big-endian header fields and sets a minimum size from them; the archive's file data
// follows the table, so the full length stays unknown.
extern const file_hint file_hint_xar;

namespace {
constexpr uint16_t kSmallestHeader = 28;
constexpr uint16_t kNamedChecksum = 3;

int header_check_xar(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery*,
                     struct file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  const uint16_t headerSize = header.Be16(4);
  const uint16_t checksum = header.Be16(24);
  if (header.Be16(6) > 1 || headerSize < kSmallestHeader || checksum > kNamedChecksum) return 0;
  // This kind needs a longer header, in whole 4-byte steps: 32 and 36 pass, 28 and 34 do not.
  if (checksum == kNamedChecksum && (headerSize <= 31 || headerSize % 4 != 0)) return 0;
  const uint64_t table = header.Be(8, 8);
  accept_match(file_recovery_new, file_hint_xar.extension);
  // A table of 1000 bytes after a 28-byte header gives 1028. A sum past 64 bits is held at the
  // maximum instead of wrapping.
  file_recovery_new->min_size = table > UINT64_MAX - headerSize ? UINT64_MAX : table + headerSize;
  return 1;
}

void register_header_check_xar(file_stats_entry* stats) {
  register_header_check(0, "xar!", 4, header_check_xar, stats);
}
}  // namespace

const file_hint file_hint_xar = {"xar", "xar archive", 2147483647, register_header_check_xar};
