// Skyrim saves.

#include "FormatModule.h"

// Matches Skyrim saves by 13 bytes at offset 0. header_check_ess reads none of the fields that
// follow, so the match brings an extension but neither a length nor a data check.
extern const file_hint file_hint_ess;

namespace {
int header_check_ess(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_ess.extension);
}

void register_header_check_ess(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x54, 0x45, 0x53, 0x56, 0x5F, 0x53, 0x41, 0x56, 0x45, 0x47, 0x41, 0x4D, 0x45};
  register_header_check(0, header0, sizeof(header0), header_check_ess, stats);
}
}  // namespace

const file_hint file_hint_ess = {"ess", "Skyrim Savegame", 2147483647, register_header_check_ess};
