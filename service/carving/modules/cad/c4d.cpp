// Cinema 4D scenes.

#include "FormatModule.h"

// Scenes are recognized by eight bytes at offset 0 and by nothing else.
extern const file_hint file_hint_c4d;

namespace {
int header_check_c4d(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_c4d.extension);
}

void register_header_check_c4d(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x51, 0x43, 0x34, 0x44, 0x43, 0x34, 0x44, 0x36};
  register_header_check(0, header0, sizeof(header0), header_check_c4d, stats);
}
}  // namespace

// The extern declaration above gives this const object external linkage; without it the name would
// be private to this file.
const file_hint file_hint_c4d = {"c4d", "Cinema 4d", 2147483647, register_header_check_c4d};
