// Mozilla bookmark backups: the magic, then the length.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises a backup by its 8-byte magic and takes the size from the 32-bit field that follows
// it.
extern const file_hint file_hint_jsonlz4;

namespace {
int header_check_jsonlz4(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                         file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // A zero length is refused before it can reach accept_sized as a size.
  if (!(h.Le32(8) != 0)) return 0;
  // Little-endian: bytes 00 10 00 00 give 4096.
  const uint64_t size = h.Le32(8);
  return accept_sized(file_recovery_new, file_hint_jsonlz4.extension, size);
}

void register_header_check_jsonlz4(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x6D, 0x6F, 0x7A, 0x4C, 0x7A, 0x34, 0x30, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_jsonlz4, stats);
}
}  // namespace

const file_hint file_hint_jsonlz4 = {"jsonlz4", "Mozilla bookmarks", 1048576, register_header_check_jsonlz4};
