// XFI fuel injection logs.

#include "FormatModule.h"

// Accepts a log on 32 signature bytes at offset 16, with no size or further test.
extern const file_hint file_hint_xfi;

namespace {
int header_check_xfi(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_xfi.extension);
}

void register_header_check_xfi(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x2C, 0x20, 0x46, 0x75, 0x65, 0x6C, 0x20, 0x41, 0x69, 0x72, 0x20,
                                          0x53, 0x70, 0x61, 0x72, 0x6B, 0x20, 0x54, 0x65, 0x63, 0x68, 0x6E,
                                          0x6F, 0x6C, 0x6F, 0x67, 0x69, 0x65, 0x73, 0x20, 0x20, 0x20};
  // The match covers bytes 16 to 47, including the three trailing spaces of the signature; bytes 0
  // to 15 are free to vary.
  register_header_check(16, header0, sizeof(header0), header_check_xfi, stats);
}
}  // namespace

const file_hint file_hint_xfi = {"xfi", "XFI Electronic Fuel Injection Systems", 2147483647, register_header_check_xfi};
