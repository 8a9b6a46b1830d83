// Games Factory games.

#include "FormatModule.h"

// Accepts a game on six signature bytes at offset 0, with no further test of the content.
extern const file_hint file_hint_gam;

namespace {
int header_check_gam(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  // Returns the result of accept_match directly, so no size or minimum is added here.
  return accept_match(file_recovery_new, file_hint_gam.extension);
}

void register_header_check_gam(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x47, 0x41, 0x50, 0x50, 0x07, 0x02};
  register_header_check(0, header0, sizeof(header0), header_check_gam, stats);
}
}  // namespace

const file_hint file_hint_gam = {"gam", "Games Factory", 2147483647, register_header_check_gam};
