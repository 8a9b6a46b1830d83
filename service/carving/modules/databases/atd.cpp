// Absolute Database files.

#include "FormatModule.h"

// Accepts Absolute Database files on a sixteen-byte signature at offset 0; a signature this long
// leaves little room for chance matches, and the check adds no test of its own.
extern const file_hint file_hint_atd;

namespace {
int header_check_atd(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_atd.extension);
}

void register_header_check_atd(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x41, 0x42, 0x53, 0x30, 0x4C, 0x55, 0x54, 0x45,
                                          0x44, 0x41, 0x54, 0x41, 0x42, 0x41, 0x53, 0x45};
  register_header_check(0, header0, sizeof(header0), header_check_atd, stats);
}
}  // namespace

const file_hint file_hint_atd = {"atd", "Agelong Tree Database/Abs0luteDatabase", 2147483647,
                                 register_header_check_atd};
