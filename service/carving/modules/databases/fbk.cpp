// Navision backups.

#include "FormatModule.h"

// Accepts Navision backups on a ten-byte signature at offset 0; neither the buffer nor the current
// file is consulted, and no size is taken from the header.
extern const file_hint file_hint_fbk;

namespace {
int header_check_fbk(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_fbk.extension);
}

void register_header_check_fbk(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x54, 0x61, 0x62, 0x6C, 0x65, 0x44, 0x61, 0x74, 0x61, 0x20};
  register_header_check(0, header0, sizeof(header0), header_check_fbk, stats);
}
}  // namespace

const file_hint file_hint_fbk = {"fbk", "Microsoft Dynamics NAV (MS Navision)", 2147483647, register_header_check_fbk};
