// Sibelius scores: the signature alone.

#include "FormatModule.h"

// Accepts scores on a nine-byte signature alone: the header check ignores the buffer, rejects
// nothing and sets no size.
extern const file_hint file_hint_sib;

namespace {
int header_check_sib(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_sib.extension);
  return 1;
}

void register_header_check_sib(file_stats_entry* stats) {
  // The leading 0x0F is part of the match, so the bare name does not suffice.
  static const unsigned char sib_header[] = {0x0F, 'S', 'I', 'B', 'E', 'L', 'I', 'U', 'S'};
  register_header_check(0, sib_header, sizeof(sib_header), header_check_sib, stats);
}
}  // namespace

const file_hint file_hint_sib = {"sib", "Sibelius", 2147483647, register_header_check_sib};
