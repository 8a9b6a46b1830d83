// Time zone information files.

#include "FormatModule.h"

// Accepts time zone files under two twenty-byte signatures at offset 0, handled by one check that
// reads nothing itself.
extern const file_hint file_hint_tz;

namespace {
int header_check_tz(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_tz.extension);
}

void register_header_check_tz(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x54, 0x5A, 0x69, 0x66, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // Byte 4 is 0x32 here and 0 in header0; the other nineteen bytes agree. A file with another
  // value in byte 4 matches neither signature.
  static const unsigned char header1[] = {0x54, 0x5A, 0x69, 0x66, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_tz, stats);
  register_header_check(0, header1, sizeof(header1), header_check_tz, stats);
}
}  // namespace

const file_hint file_hint_tz = {"tz", "Timezone info", 2147483647, register_header_check_tz};
