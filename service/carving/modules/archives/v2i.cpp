// v2i backups.

#include "FormatModule.h"
#include "ModuleBytes.h"

// The four-character signature at offset 0 is short, so the check also wants one exact 32-bit
// value before it accepts.
extern const file_hint file_hint_v2i;

namespace {
int header_check_v2i(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // Read as little-endian, so the bytes on disk from offset 20 are 13 04 08 00 in hexadecimal.
  if (!(header.Le32(20) == 0x00080413)) return 0;
  accept_match(file_recovery_new, file_hint_v2i.extension);
  return 1;
}

void register_header_check_v2i(file_stats_entry* stats) {
  static const unsigned char v2i_header[] = {'$', 'C', 'A', 'N'};
  register_header_check(0, v2i_header, sizeof(v2i_header), header_check_v2i, stats);
}
}  // namespace

const file_hint file_hint_v2i = {"v2i", "v2i backup", 2147483647, register_header_check_v2i};
