// FRWD sports computer logs.

#include "FormatModule.h"

// Accepts a log on its eight-byte signature at offset 0; the buffer is not examined further.
extern const file_hint file_hint_fwd;

namespace {
int header_check_fwd(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  // No size is set here, as nothing in the matched bytes is read as a length.
  return accept_match(file_recovery_new, file_hint_fwd.extension);
}

void register_header_check_fwd(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x46, 0x52, 0x57, 0x44, 0x30, 0x31, 0x32, 0x30};
  register_header_check(0, header0, sizeof(header0), header_check_fwd, stats);
}
}  // namespace

const file_hint file_hint_fwd = {"fwd", "FRWD Sports Computer", 2147483647, register_header_check_fwd};
