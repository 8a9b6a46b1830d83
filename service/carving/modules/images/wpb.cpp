// OpenCanvas: recognised by its signature alone, without a size.

#include "FormatModule.h"

// Matches OpenCanvas files by eight bytes at offset 0, of which the last four must be zero.
// header_check_wpb looks at nothing else and gives the extension but no length.
extern const file_hint file_hint_wpb;

namespace {
int header_check_wpb(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_wpb.extension);
}

void register_header_check_wpb(file_stats_entry* stats) {
  static const unsigned char wpb_header[] = {'W', 'P', 'B', '2', 0x00, 0x00, 0x00, 0x00};
  register_header_check(0, wpb_header, sizeof(wpb_header), header_check_wpb, stats);
}
}  // namespace

const file_hint file_hint_wpb = {"wpb", "OpenCanvas", 2147483647, register_header_check_wpb};
