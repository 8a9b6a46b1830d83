// Adobe Color Book: recognised by its signature alone, without a size.

#include "FormatModule.h"

extern const file_hint file_hint_acb;

namespace {
int header_check_acb(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_acb.extension);
}

void register_header_check_acb(file_stats_entry* stats) {
  static const unsigned char acb_header[] = {'8', 'B', 'C', 'B', 0x00, 0x01, 0x0B};
  register_header_check(0, acb_header, sizeof(acb_header), header_check_acb, stats);
}
}  // namespace

const file_hint file_hint_acb = {"acb", "Adobe Color Book", 104857600, register_header_check_acb};
