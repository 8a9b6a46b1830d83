// Compucon EOS designs.

#include "FormatModule.h"

// Designs are recognized by a 24-byte signature at offset 0, and the check adds a minimum size
// without reading the buffer.
extern const file_hint file_hint_che;

namespace {
int header_check_che(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_che.extension);
  // One byte more than the signature, so a file holding the signature alone is below the minimum.
  file_recovery_new->min_size = 25;
  return 1;
}

void register_header_check_che(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x43, 0x6F, 0x6D, 0x70, 0x75, 0x63, 0x6F, 0x6E, 0x20, 0x45, 0x4F, 0x53,
                                          0x20, 0x44, 0x65, 0x73, 0x69, 0x67, 0x6E, 0x20, 0x46, 0x69, 0x6C, 0x65};
  register_header_check(0, header0, sizeof(header0), header_check_che, stats);
}
}  // namespace

const file_hint file_hint_che = {"che", "Compucon EOS Design File", 104857600, register_header_check_che};
