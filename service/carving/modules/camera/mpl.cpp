// AVCHD playlists.

#include "FormatModule.h"

// Accepts AVCHD playlists on an eight-byte signature at offset 0; no size is read, and the current
// file plays no part in the decision.
extern const file_hint file_hint_mpl;

namespace {
int header_check_mpl(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_mpl.extension);
}

void register_header_check_mpl(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x4D, 0x50, 0x4C, 0x53, 0x30, 0x31, 0x30, 0x30};
  register_header_check(0, header0, sizeof(header0), header_check_mpl, stats);
}
}  // namespace

const file_hint file_hint_mpl = {"mpl", "AVHCD playlist", 2147483647, register_header_check_mpl};
