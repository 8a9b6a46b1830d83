// AutoSketch drawings.

#include "FormatModule.h"

// Drawings are recognized by a 29-byte signature at offset 0; the check reads nothing more and
// gives no size.
extern const file_hint file_hint_skd;

namespace {
int header_check_skd(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_skd.extension);
}

void register_header_check_skd(file_stats_entry* stats) {
  // The last two bytes, 0D 0A, are compared too, so a file with a bare line feed there is not
  // recognized.
  static const unsigned char header0[] = {0x41, 0x75, 0x74, 0x6F, 0x53, 0x6B, 0x65, 0x74, 0x63, 0x68,
                                          0x20, 0x64, 0x72, 0x61, 0x77, 0x69, 0x6E, 0x67, 0x20, 0x64,
                                          0x61, 0x74, 0x61, 0x62, 0x61, 0x73, 0x65, 0x0D, 0x0A};
  register_header_check(0, header0, sizeof(header0), header_check_skd, stats);
}
}  // namespace

const file_hint file_hint_skd = {"skd", "AutoSketch drawing", 2147483647, register_header_check_skd};
