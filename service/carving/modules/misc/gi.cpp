// Roxio Creator projects: a 64-bit length after the header.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_gi;

namespace {
int header_check_gi(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                    file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // A length near 2^64 would wrap to a small size.
  if (h.Le64(12) > file_hint_gi.max_file_size) return 0;
  const uint64_t size = h.Le64(12) + 20;
  return accept_sized(file_recovery_new, file_hint_gi.extension, size);
}

void register_header_check_gi(file_stats_entry* stats) {
  static const unsigned char header0[] = {0xDA, 0xDA, 0xFE, 0xFE, 0x00, 0x06, 0x1C, 0x04, 0x00, 0x04, 0x00, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_gi, stats);
}
}  // namespace

const file_hint file_hint_gi = {"gi", "Roxio Creator", 2147483647, register_header_check_gi};
