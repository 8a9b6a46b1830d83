// Diablo II saves: the length at 8.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises Diablo II saves by eight bytes at offset 0 and takes the file's length from the
// little-endian field right after them.
extern const file_hint file_hint_d2s;

namespace {
int header_check_d2s(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // A length under 20 is refused, so accept_sized is not handed a zero or tiny size.
  if (!(h.Le32(8) >= 20)) return 0;
  const uint64_t size = h.Le32(8);
  return accept_sized(file_recovery_new, file_hint_d2s.extension, size);
}

void register_header_check_d2s(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x55, 0xAA, 0x55, 0xAA, 0x60, 0x00, 0x00, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_d2s, stats);
}
}  // namespace

const file_hint file_hint_d2s = {"d2s", "Diablo II", 2147483647, register_header_check_d2s};
