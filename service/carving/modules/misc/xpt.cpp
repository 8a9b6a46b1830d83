// XPCOM type libraries: their length at 20.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Matches a sixteen-byte signature at offset 0 and takes the library's size from a big-endian
// field.
extern const file_hint file_hint_xpt;

namespace {
int header_check_xpt(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Refuses lengths too small to be plausible: 64 fails and 65 passes. The same bound is set as
  // the minimum size below, so change both together.
  if (!(h.Be32(20) >= 65)) return 0;
  const uint64_t size = h.Be32(20);
  accept_sized(file_recovery_new, file_hint_xpt.extension, size);
  file_recovery_new->min_size = 65;
  return 1;
}

void register_header_check_xpt(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x58, 0x50, 0x43, 0x4F, 0x4D, 0x0A, 0x54, 0x79,
                                          0x70, 0x65, 0x4C, 0x69, 0x62, 0x0D, 0x0A, 0x1A};
  register_header_check(0, header0, sizeof(header0), header_check_xpt, stats);
}
}  // namespace

const file_hint file_hint_xpt = {"xpt", "Mozilla XPCOM Type Library", 2147483647, register_header_check_xpt};
