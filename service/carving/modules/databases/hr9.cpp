// Heredis genealogy files.

#include "FormatModule.h"

// Recognises a file by a 17-byte signature at offset 0 alone; the check looks at no further bytes
// and accepts each hit it is called for.
extern const file_hint file_hint_hr9;

namespace {
int header_check_hr9(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_hr9.extension);
  // Assigned after accept_match, so nothing that call writes can replace it.
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_hr9(file_stats_entry* stats) {
  static const unsigned char header0[] = {0xC0, 0xDE, 0xCA, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x48,
                                          0x65, 0x72, 0x65, 0x64, 0x69, 0x73, 0x99, 0x20};
  register_header_check(0, header0, sizeof(header0), header_check_hr9, stats);
}
}  // namespace

const file_hint file_hint_hr9 = {"hr9", "Heredis - Genealogy", 2147483647, register_header_check_hr9};
