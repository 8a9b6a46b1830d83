// QuarkXPress: older documents begin "XPR3"; later ones put a byte-order mark before it.

#include "FormatModule.h"

// Three signatures share one hint but lead to two checks: "XPR3" at offset 0 gives qxd, and the
// two forms with a byte-order mark at offset 2 give qxp, whatever extension the hint carries.
extern const file_hint file_hint_qxd;

namespace {
int header_check_qxd(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, "qxd");
  file_recovery_new->min_size = 4;
  return 1;
}

int header_check_qxp(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, "qxp");
  // The least size is where the signature ends: 2 + 6 here, 0 + 4 for qxd.
  file_recovery_new->min_size = 8;
  return 1;
}

void register_header_check_qxd(file_stats_entry* stats) {
  register_header_check(0, "XPR3", 4, header_check_qxd, stats);
  register_header_check(2, "IIXPR3", 6, header_check_qxp, stats);
  register_header_check(2, "MMXPR3", 6, header_check_qxp, stats);
}
}  // namespace

const file_hint file_hint_qxd = {"qxd", "QuarkXpress Document", 2147483647, register_header_check_qxd};
