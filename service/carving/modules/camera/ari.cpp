// ARRI raw frames: picture fields that are never zero.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognizes ARRI raw frames by a twelve-byte signature at offset 0, then confirms them by three
// header fields before the new record is filled in.
extern const file_hint file_hint_ari;

namespace {
int header_check_ari(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Each little-endian word is tested on its own, so a single zero at 12, 20 or 24 declines the
  // match and leaves the new record untouched.
  if (h.Le32(12) == 0 || h.Le32(20) == 0 || h.Le32(24) == 0) return 0;
  accept_match(file_recovery_new, file_hint_ari.extension);
  file_recovery_new->min_size = 4096;
  return 1;
}

void register_header_check_ari(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x41, 0x52, 0x52, 0x49, 0x12, 0x34, 0x56, 0x78, 0x00, 0x10, 0x00, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_ari, stats);
}
}  // namespace

const file_hint file_hint_ari = {"ari", "ARRI Raw Video", 2147483647, register_header_check_ari};
