// PaperPort: recognised by its signature alone, without a size.

#include "FormatModule.h"

// Five signature bytes at offset 0 decide alone. The extension is not unique to this format:
// doc.cpp also gives "max" to compound files with a "Scene" directory entry.
extern const file_hint file_hint_max;

namespace {
int header_check_max(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_max.extension);
}

void register_header_check_max(file_stats_entry* stats) {
  static const unsigned char max_header[] = {'V', 'i', 'G', 'F', 'k'};
  register_header_check(0, max_header, sizeof(max_header), header_check_max, stats);
}
}  // namespace

const file_hint file_hint_max = {"max", "PaperPort", 2147483647, register_header_check_max};
