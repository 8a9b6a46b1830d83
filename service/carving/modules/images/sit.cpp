// Mikron image: recognised by its signature alone, without a size.

#include "FormatModule.h"

// Matches Mikron images by a 14-byte text at offset 0. That length makes a further test of the
// header less pressing, and header_check_sit makes none before it passes on the extension.
extern const file_hint file_hint_sit;

namespace {
int header_check_sit(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_sit.extension);
}

void register_header_check_sit(file_stats_entry* stats) {
  static const unsigned char sit_header[] = {'7', '1', '0', '0', ' ', '3', '.', '3', 'D', ' ', '7', '1', '0', '0'};
  register_header_check(0, sit_header, sizeof(sit_header), header_check_sit, stats);
}
}  // namespace

const file_hint file_hint_sit = {"sit", "Mikron image", 2147483647, register_header_check_sit};
