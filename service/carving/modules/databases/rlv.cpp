// Revelation password stores.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises a password store by a 4-byte signature and a few fixed header bytes, with a lower
// size bound of 28.
extern const file_hint file_hint_rlv;

namespace {
int header_check_rlv(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Byte 4 may be 1 or 2, while byte 5 and bytes 9 to 11 must be zero; bytes 6 to 8 may hold
  // anything.
  if (!(h.U8(5) == 0 && h.Zero(9, 3) && (h.U8(4) == 1 || h.U8(4) == 2))) return 0;
  accept_match(file_recovery_new, file_hint_rlv.extension);
  file_recovery_new->min_size = 28;
  return 1;
}

void register_header_check_rlv(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x72, 0x76, 0x6C, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_rlv, stats);
}
}  // namespace

const file_hint file_hint_rlv = {"rlv", "Revelation password", 2147483647, register_header_check_rlv};
