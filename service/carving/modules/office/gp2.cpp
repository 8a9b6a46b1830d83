// Gobe Productive Document: recognised by its signature alone, without a size.

#include "FormatModule.h"

// The 20 signature bytes at offset 0 are the whole test; the check reads neither the probe nor the
// match in progress.
extern const file_hint file_hint_gp2;

namespace {
int header_check_gp2(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_gp2.extension);
}

void register_header_check_gp2(file_stats_entry* stats) {
  // A list of characters has no closing zero, so sizeof is exactly the length to compare.
  static const unsigned char gp2_header[] = {'G', 'O', 'B', 'E', ' ', 'S', 'C', 'O', 'T', 'T',
                                             '/', '0', '1', '/', '0', '2', 'D', 'O', 'C', '!'};
  register_header_check(0, gp2_header, sizeof(gp2_header), header_check_gp2, stats);
}
}  // namespace

const file_hint file_hint_gp2 = {"gp2", "Gobe Productive Document", 2147483647, register_header_check_gp2};
