// Terraria files: the kind byte tells maps, worlds and players apart.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises three kinds of file by one signature and chooses the extension from the byte after
// it.
extern const file_hint file_hint_wld;

namespace {
int header_check_wld(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  static const char* const kKinds[] = {"map", "wld", "plr"};
  const uint8_t kind = ModuleBytes(buffer, buffer_size).U8(11);
  // Guards the index below: kind 1 gives "map", 2 "wld" and 3 "plr", while 0 would index at -1 and
  // 4 past the end.
  if (kind < 1 || kind > 3) return 0;
  return accept_match(file_recovery_new, kKinds[kind - 1]);
}

void register_header_check_wld(file_stats_entry* stats) {
  static const unsigned char wld_header[] = {0, 0, 0, 'r', 'e', 'l', 'o', 'g', 'i', 'c'};
  register_header_check(1, wld_header, sizeof(wld_header), header_check_wld, stats);
}
}  // namespace

const file_hint file_hint_wld = {"wld", "Terraria world", 2147483647, register_header_check_wld};
