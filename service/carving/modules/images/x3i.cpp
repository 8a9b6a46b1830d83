// Sigma/Foveon X3 raw picture: recognised by its signature alone, without a size.

#include "FormatModule.h"

extern const file_hint file_hint_x3i;

namespace {
int header_check_x3i(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_x3i.extension);
}

void register_header_check_x3i(file_stats_entry* stats) {
  static const unsigned char x3i_header[] = {'F', 'O', 'V', 'i', 0x00, 0x00, 0x01, 0x00};
  register_header_check(0, x3i_header, sizeof(x3i_header), header_check_x3i, stats);
}
}  // namespace

const file_hint file_hint_x3i = {"x3i", "Sigma/Foveon X3 raw picture", 2147483647, register_header_check_x3i};
