// weecast recordings: the metadata tag follows the header.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts a recording when its seven-byte signature is confirmed by a metadata name at offset 27,
// and attaches the shared end check.
extern const file_hint file_hint_wee;

namespace {
int header_check_wee(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // '\n' stands for the value 10 here, the length of the name after it. Both tests must hold.
  if (!(h.U8(26) == '\n' && h.Equals(27, "onMetaData"))) return 0;
  accept_match(file_recovery_new, file_hint_wee.extension);
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_wee(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x57, 0x45, 0x45, 0x58, 0x21, 0x01, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_wee, stats);
}
}  // namespace

const file_hint file_hint_wee = {"wee", "weecast", 2147483647, register_header_check_wee};
