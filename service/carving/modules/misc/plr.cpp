// Terraria players: a fixed length.

#include "FormatModule.h"

// Accepts a player file on its sixteen-byte signature at offset 0 and assigns it a constant size.
extern const file_hint file_hint_plr;

namespace {
int header_check_plr(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  // Every match is sized at 1856 bytes; the buffer is not consulted, so a file of another length
  // would still get this size.
  const uint64_t size = uint64_t{1856};
  return accept_sized(file_recovery_new, file_hint_plr.extension, size);
}

void register_header_check_plr(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x0F, 0x77, 0x67, 0xFE, 0xB1, 0x4A, 0xB2, 0xEF,
                                          0xFC, 0x6A, 0x9B, 0x4B, 0x78, 0x5B, 0xF4, 0x56};
  register_header_check(0, header0, sizeof(header0), header_check_plr, stats);
}
}  // namespace

const file_hint file_hint_plr = {"plr", "Terraria Player File", 2147483647, register_header_check_plr};
