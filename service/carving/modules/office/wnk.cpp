// Wink: recognised by its signature alone, without a size.

#include "FormatModule.h"

// The six signature bytes at offset 0, the last of them 0x02, decide alone; the check reads none
// of its inputs and sets no size.
extern const file_hint file_hint_wnk;

namespace {
int header_check_wnk(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_wnk.extension);
}

void register_header_check_wnk(file_stats_entry* stats) {
  static const unsigned char wnk_header[] = {'R', 'P', 'K', 'W', 'I', 0x02};
  register_header_check(0, wnk_header, sizeof(wnk_header), header_check_wnk, stats);
}
}  // namespace

const file_hint file_hint_wnk = {"wnk", "Wink", 2147483647, register_header_check_wnk};
