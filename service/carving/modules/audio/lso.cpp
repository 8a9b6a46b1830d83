// Logic Platinum songs: the signature alone.

#include "FormatModule.h"

// Accepts songs on a fourteen-byte signature alone: the header check ignores the buffer, rejects
// nothing and sets no size.
extern const file_hint file_hint_lso;

namespace {
int header_check_lso(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_lso.extension);
  return 1;
}

void register_header_check_lso(file_stats_entry* stats) {
  // The whole decision rests on these bytes, since header_check_lso adds no test of its own.
  static const unsigned char lso_header[] = {0x13, 0x47, 0xC0, 0xAB, 0x17, 0x05, 0x15,
                                             0x00, 0x03, 0x00, 0x24, 0x00, 0x24, 0x00};
  register_header_check(0, lso_header, sizeof(lso_header), header_check_lso, stats);
}
}  // namespace

const file_hint file_hint_lso = {"lso", "Logic Platinum File", 2147483647, register_header_check_lso};
