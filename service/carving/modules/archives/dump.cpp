// dump/restore archives: the magic number of either byte order's tape header, first record.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts a tape header when one of two magic numbers stands at offset 24 and the record type at
// the start is 1.
extern const file_hint file_hint_dump;

namespace {
int header_check_dump(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                      file_recovery* file_recovery_new) {
  // The type is read little-endian, as both signatures are stored: the bytes must be 01 00 00 00.
  if (ModuleBytes(buffer, buffer_size).Le32(0) != 1) return 0;
  return accept_match(file_recovery_new, file_hint_dump.extension);
}

void register_header_check_dump(file_stats_entry* stats) {
  // Read little-endian, the two magic numbers are 60011 and 60012.
  static const unsigned char old_header[] = {0x6B, 0xEA, 0x00, 0x00};
  static const unsigned char new_header[] = {0x6C, 0xEA, 0x00, 0x00};
  register_header_check(24, old_header, sizeof(old_header), header_check_dump, stats);
  register_header_check(24, new_header, sizeof(new_header), header_check_dump, stats);
}
}  // namespace

const file_hint file_hint_dump = {"dmp", "Dump/Restore archive", 8589934591, register_header_check_dump};
