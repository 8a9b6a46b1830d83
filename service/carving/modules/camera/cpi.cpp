// AVCHD clip information.

#include "FormatModule.h"

// Accepts AVCHD clip information on its eight-byte signature alone; the check ignores the buffer
// and the current file, so a match inside another file is accepted too.
extern const file_hint file_hint_cpi;

namespace {
int header_check_cpi(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_cpi.extension);
}

void register_header_check_cpi(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x48, 0x44, 0x4D, 0x56, 0x30, 0x31, 0x30, 0x30};
  register_header_check(0, header0, sizeof(header0), header_check_cpi, stats);
}
}  // namespace

const file_hint file_hint_cpi = {"cpi", "AVCHD Clip Information", 2147483647, register_header_check_cpi};
