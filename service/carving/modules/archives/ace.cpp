// ACE archives: the signature stands after the header's CRC and size.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Confirms a signature found at offset 7 by two fields that stand before it, then sets a minimum
// size of 30 bytes.
extern const file_hint file_hint_ace;

namespace {
int header_check_ace(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // The size at 2 must cover at least bytes 4 to 6, which lead up to the signature, and the byte
  // at 4 must be 0.
  if (!(header.Le16(2) >= 3 && header.U8(4) == 0)) return 0;
  accept_match(file_recovery_new, file_hint_ace.extension);
  file_recovery_new->min_size = 30;
  return 1;
}

void register_header_check_ace(file_stats_entry* stats) {
  static const unsigned char ace_header[] = {'*', '*', 'A', 'C', 'E', '*', '*'};
  register_header_check(7, ace_header, sizeof(ace_header), header_check_ace, stats);
}
}  // namespace

const file_hint file_hint_ace = {"ace", "ACE archive", 2147483647, register_header_check_ace};
