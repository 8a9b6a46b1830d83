// Assassin's Creed II saves.

#include "FormatModule.h"

// Accepts a save on eight signature bytes at offset 8, without a size.
extern const file_hint file_hint_save;

namespace {
int header_check_save(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_save.extension);
}

void register_header_check_save(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x41, 0x00, 0x43, 0x00, 0x49, 0x00, 0x49, 0x00};
  // The file starts 8 bytes before the signature; what stands in bytes 0 to 7 is not compared.
  register_header_check(8, header0, sizeof(header0), header_check_save, stats);
}
}  // namespace

const file_hint file_hint_save = {"save", "Assassin's Creed II", 2147483647, register_header_check_save};
