// Panasonic/Leica raw. Not in the module list: its TIFF-like header is left to the tiff module.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_rw2;

namespace {
int header_check_rw2(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  if (ModuleBytes(buffer, buffer_size).Le32(4) < 8) return 0;
  return accept_match(file_recovery_new, file_hint_rw2.extension);
}

void register_header_check_rw2(file_stats_entry* stats) {
  static const unsigned char rw2_header[] = {'I', 'I', 'U', 0x00};
  register_header_check(0, rw2_header, sizeof(rw2_header), header_check_rw2, stats);
}
}  // namespace

const file_hint file_hint_rw2 = {"rw2", "Panasonic/Leica RAW", 2147483647, register_header_check_rw2};
