// FastTracker II modules: the signature alone.

#include "FormatModule.h"

// Modules are recognized by the 17 signature bytes at offset 0; the check reads nothing else and
// only sets the extension and a minimum size of 365.
extern const file_hint file_hint_xm;

namespace {
int header_check_xm(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_xm.extension);
  file_recovery_new->min_size = 365;
  return 1;
}

void register_header_check_xm(file_stats_entry* stats) {
  // Written as single characters, the array has no closing NUL, so sizeof gives exactly the bytes
  // to compare.
  static const unsigned char xm_header[] = {'E', 'x', 't', 'e', 'n', 'd', 'e', 'd', ' ',
                                            'M', 'o', 'd', 'u', 'l', 'e', ':', ' '};
  register_header_check(0, xm_header, sizeof(xm_header), header_check_xm, stats);
}
}  // namespace

const file_hint file_hint_xm = {"xm", "FastTrackerII Extended Module", 2147483647, register_header_check_xm};
