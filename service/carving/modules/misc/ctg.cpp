// Canon camera catalogues.

#include "FormatModule.h"

// Registers a seven-byte signature at offset 1, which leaves the first byte free to vary.
// header_check_ctg tests nothing more and passes on only the extension.
extern const file_hint file_hint_ctg;

namespace {
int header_check_ctg(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_ctg.extension);
}

void register_header_check_ctg(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x3A, 0x5C, 0x44, 0x43, 0x49, 0x4D, 0x5C};
  register_header_check(1, header0, sizeof(header0), header_check_ctg, stats);
}
}  // namespace

const file_hint file_hint_ctg = {"ctg", "Canon catalog", 4634, register_header_check_ctg};
