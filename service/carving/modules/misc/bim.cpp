// Professional Disc broadcast interface modules.

#include "FormatModule.h"

// Matches broadcast interface modules by one 32-byte signature at offset 0. header_check_bim tests
// nothing further and gives no length.
extern const file_hint file_hint_bim;

namespace {
int header_check_bim(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_bim.extension);
}

void register_header_check_bim(file_stats_entry* stats) {
  // A byte array with sizeof keeps the leading zero byte in the signature, which a length taken
  // from a C string would lose.
  static const unsigned char header0[] = {0x00, 0x1F, 0x01, 0x34, 0x75, 0x72, 0x6E, 0x3A, 0x73, 0x63, 0x68,
                                          0x65, 0x6D, 0x61, 0x73, 0x2D, 0x70, 0x72, 0x6F, 0x66, 0x65, 0x73,
                                          0x73, 0x69, 0x6F, 0x6E, 0x61, 0x6C, 0x44, 0x69, 0x73, 0x63};
  register_header_check(0, header0, sizeof(header0), header_check_bim, stats);
}
}  // namespace

const file_hint file_hint_bim = {"bim", "Broadcast Interface Module", 2147483647, register_header_check_bim};
