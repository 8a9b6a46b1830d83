// GraphPrism 4: recognised by its signature alone, without a size.

#include "FormatModule.h"

// The eight signature bytes at offset 0 end in the digit 4 and decide alone, so a file with
// another digit there is not recognised; the check reads none of its inputs.
extern const file_hint file_hint_pzf;

namespace {
int header_check_pzf(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_pzf.extension);
}

void register_header_check_pzf(file_stats_entry* stats) {
  static const unsigned char pzf_header[] = {'P', 'C', 'F', 'F', 'G', 'R', 'A', '4'};
  register_header_check(0, pzf_header, sizeof(pzf_header), header_check_pzf, stats);
}
}  // namespace

const file_hint file_hint_pzf = {"pzf", "GraphPrism 4", 2147483647, register_header_check_pzf};
