// Lotus 1-2-3 worksheets: the first record tells the release.

#include "FormatModule.h"

// Two signatures at offset 0 lead to two checks that differ in nothing but the extension they
// give, so the choice of release is made wholly by which signature matched.
extern const file_hint file_hint_wks;

namespace {
int header_check_wks(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, "wks");
}

int header_check_wk4(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, "wk4");
}

void register_header_check_wks(file_stats_entry* stats) {
  // The two signatures differ from their third byte on, 0x02 against 0x1A, so no file can match
  // both.
  static const unsigned char wks_header[] = {0x00, 0x00, 0x02, 0x00, 0x04, 0x04, 0x06, 0x00, 0x08, 0x00};
  static const unsigned char wk4_header[] = {0x00, 0x00, 0x1A, 0x00, 0x02, 0x10, 0x04, 0x00};
  register_header_check(0, wks_header, sizeof(wks_header), header_check_wks, stats);
  register_header_check(0, wk4_header, sizeof(wk4_header), header_check_wk4, stats);
}
}  // namespace

const file_hint file_hint_wks = {"wks", "Lotus 1-2-3", 2147483647, register_header_check_wks};
