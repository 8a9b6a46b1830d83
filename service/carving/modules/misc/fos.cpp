// Fallout 4 saves.

#include "FormatModule.h"

// Accepts a save on its eleven-byte signature at offset 0; the check reads nothing from the
// buffer.
extern const file_hint file_hint_fos;

namespace {
int header_check_fos(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_fos.extension);
  // No length is taken from the header, so this floor of 16 bytes is the one size rule set here.
  file_recovery_new->min_size = 16;
  return 1;
}

void register_header_check_fos(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x46, 0x4F, 0x34, 0x5F, 0x53, 0x41, 0x56, 0x45, 0x47, 0x41, 0x4D};
  register_header_check(0, header0, sizeof(header0), header_check_fos, stats);
}
}  // namespace

const file_hint file_hint_fos = {"fos", "Fallout 4 Savegame", 2147483647, register_header_check_fos};
