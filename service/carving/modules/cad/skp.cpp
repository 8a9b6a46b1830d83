// SketchUp models.

#include "FormatModule.h"

// Models are recognized by a 32-byte signature at offset 0, and the check adds nothing to it.
extern const file_hint file_hint_skp;

namespace {
int header_check_skp(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_skp.extension);
}

void register_header_check_skp(file_stats_entry* stats) {
  // From offset 4 on the text is two bytes per character, low byte first. The zeros are compared
  // as well, so the same name in single bytes does not match.
  static const unsigned char header0[] = {0xFF, 0xFE, 0xFF, 0x0E, 0x53, 0x00, 0x6B, 0x00, 0x65, 0x00, 0x74,
                                          0x00, 0x63, 0x00, 0x68, 0x00, 0x55, 0x00, 0x70, 0x00, 0x20, 0x00,
                                          0x4D, 0x00, 0x6F, 0x00, 0x64, 0x00, 0x65, 0x00, 0x6C, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_skp, stats);
}
}  // namespace

const file_hint file_hint_skp = {"skp", "SketchUp", 10485760, register_header_check_skp};
