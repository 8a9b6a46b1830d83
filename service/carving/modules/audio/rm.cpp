// RealMedia files: the header counts at least three further headers.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts RealMedia files by signature and header count, and sets no size.
extern const file_hint file_hint_rm;

namespace {
int header_check_rm(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                    file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // The signature contains the first header's length, 0x12 or 18 bytes, so this big-endian count
  // at bytes 14 to 17 is that header's last field.
  if (!(header.Be32(14) >= 3)) return 0;
  accept_match(file_recovery_new, file_hint_rm.extension);
  return 1;
}

void register_header_check_rm(file_stats_entry* stats) {
  static const unsigned char rm_header[] = {'.', 'R', 'M', 'F', 0x00, 0x00, 0x00, 0x12, 0x00};
  register_header_check(0, rm_header, sizeof(rm_header), header_check_rm, stats);
}
}  // namespace

const file_hint file_hint_rm = {"rm", "Real Audio", 2147483647, register_header_check_rm};
