// Logic Studio projects: the signature alone.

#include "FormatModule.h"

// Accepts projects on a twelve-byte signature alone: the header check ignores the buffer, rejects
// nothing and sets no size.
extern const file_hint file_hint_logic;

namespace {
int header_check_logic(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_logic.extension);
  return 1;
}

void register_header_check_logic(file_stats_entry* stats) {
  // With no further test behind it, shortening this signature would directly let more false
  // matches through.
  static const unsigned char logic_header[] = {0xAB, 0xC0, 0x47, 0x13, 0x05, 0x17, 0x00, 0x15, 0x00, 0x04, 0x00, 0x24};
  register_header_check(0, logic_header, sizeof(logic_header), header_check_logic, stats);
}
}  // namespace

const file_hint file_hint_logic = {"logic", "Apple Logic Studio", 2147483647, register_header_check_logic};
