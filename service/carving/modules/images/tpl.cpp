// Adobe Tool Preset: recognised by its signature alone, without a size.

#include "FormatModule.h"

// Registers seven bytes at offset 0, the last three of them zero, for Adobe tool presets.
// header_check_tpl adds no test of its own and supplies just the extension, so no length is known
// from here.
extern const file_hint file_hint_tpl;

namespace {
int header_check_tpl(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_tpl.extension);
}

void register_header_check_tpl(file_stats_entry* stats) {
  static const unsigned char tpl_header[] = {'8', 'B', 'T', 'P', 0x00, 0x00, 0x00};
  register_header_check(0, tpl_header, sizeof(tpl_header), header_check_tpl, stats);
}
}  // namespace

const file_hint file_hint_tpl = {"tpl", "Adobe Tool Preset", 2147483647, register_header_check_tpl};
