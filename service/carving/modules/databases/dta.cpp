// Statistics data sets.

#include "FormatModule.h"

// Accepts data sets on either of two three-byte signatures, which differ only in their first byte;
// with no further test, three bytes decide the match.
extern const file_hint file_hint_dta;

namespace {
int header_check_dta(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_dta.extension);
}

void register_header_check_dta(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x71, 0x02, 0x01};
  static const unsigned char header1[] = {0x72, 0x02, 0x01};
  register_header_check(0, header0, sizeof(header0), header_check_dta, stats);
  register_header_check(0, header1, sizeof(header1), header_check_dta, stats);
}
}  // namespace

const file_hint file_hint_dta = {"dta", "SPSS", 2147483647, register_header_check_dta};
