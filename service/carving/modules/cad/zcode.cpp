// Zortrax print jobs.

#include "FormatModule.h"

// Print jobs are recognized by eight bytes at offset 0, with no further test.
extern const file_hint file_hint_zcode;

namespace {
int header_check_zcode(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_zcode.extension);
}

void register_header_check_zcode(file_stats_entry* stats) {
  // The three closing zeros count towards the match; sizeof includes them where a string length
  // would not.
  static const unsigned char header0[] = {0x5A, 0x43, 0x6F, 0x64, 0x65, 0x00, 0x00, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_zcode, stats);
}
}  // namespace

const file_hint file_hint_zcode = {"zcode", "Zortrax 3D printing", 2147483647, register_header_check_zcode};
