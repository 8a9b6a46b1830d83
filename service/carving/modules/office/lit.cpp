// Microsoft ITOL/ITLS: recognised by its signature alone, without a size.

#include "FormatModule.h"

// The 12 signature bytes at offset 0 decide alone; the check looks at none of its inputs.
extern const file_hint file_hint_lit;

namespace {
int header_check_lit(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_lit.extension);
}

void register_header_check_lit(file_stats_entry* stats) {
  // The last four bytes belong to the match, so "ITOLITLS" followed by other values is not
  // recognised.
  static const unsigned char lit_header[] = {'I', 'T', 'O', 'L', 'I', 'T', 'L', 'S', 0x01, 0x00, 0x00, 0x00};
  register_header_check(0, lit_header, sizeof(lit_header), header_check_lit, stats);
}
}  // namespace

const file_hint file_hint_lit = {"lit", "Microsoft ITOL/ITLS", 2147483647, register_header_check_lit};
