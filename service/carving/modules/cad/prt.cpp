// Pro/ENGINEER part models.

#include "FormatModule.h"

// Part models are recognized by 12 bytes at offset 0 alone.
extern const file_hint file_hint_prt;

namespace {
int header_check_prt(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_prt.extension);
}

void register_header_check_prt(file_stats_entry* stats) {
  // The closing blank belongs to the signature, so a longer word with the same beginning does not
  // match.
  static const unsigned char header0[] = {0x23, 0x55, 0x47, 0x43, 0x3A, 0x32, 0x20, 0x50, 0x41, 0x52, 0x54, 0x20};
  register_header_check(0, header0, sizeof(header0), header_check_prt, stats);
}
}  // namespace

const file_hint file_hint_prt = {"prt", "Pro/ENGINEER Model", 2147483647, register_header_check_prt};
