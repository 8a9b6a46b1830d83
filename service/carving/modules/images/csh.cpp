// Adobe Custom shapes: recognised by its signature alone, without a size.

#include "FormatModule.h"

// Recognises the format by ten fixed bytes at offset 0; the check reads nothing more from the
// buffer and leaves the result to accept_match.
extern const file_hint file_hint_csh;

namespace {
int header_check_csh(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_csh.extension);
}

void register_header_check_csh(file_stats_entry* stats) {
  static const unsigned char csh_header[] = {'c', 'u', 's', 'h', 0x00, 0x00, 0x00, 0x02, 0x00, 0x00};
  // sizeof counts all ten bytes; a string length would stop at the first zero, after four.
  register_header_check(0, csh_header, sizeof(csh_header), header_check_csh, stats);
}
}  // namespace

const file_hint file_hint_csh = {"csh", "Adobe Custom shapes", 2147483647, register_header_check_csh};
