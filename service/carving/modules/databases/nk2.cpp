// Outlook nickname caches.

#include "FormatModule.h"

// Recognises a nickname cache by an 8-byte signature at offset 0, without reading a size from the
// header.
extern const file_hint file_hint_nk2;

namespace {
int header_check_nk2(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_nk2.extension);
  // Goes after accept_match so that this choice of end check is the one that stands.
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_nk2(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x0D, 0xF0, 0xAD, 0xBA, 0x0A, 0x00, 0x00, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_nk2, stats);
}
}  // namespace

const file_hint file_hint_nk2 = {"nk2", "Outlook Nickfile", 104857600, register_header_check_nk2};
