// Pro/ENGINEER manufacturing assemblies.

#include "FormatModule.h"

// Manufacturing assemblies are recognized by 16 bytes at offset 0 alone.
extern const file_hint file_hint_mfg;

namespace {
int header_check_mfg(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  // Unlike the assembly and drawing checks of the same family, this one does not test the text
  // after the signature.
  return accept_match(file_recovery_new, file_hint_mfg.extension);
}

void register_header_check_mfg(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x23, 0x55, 0x47, 0x43, 0x3A, 0x32, 0x20, 0x4D,
                                          0x46, 0x47, 0x5F, 0x41, 0x53, 0x53, 0x45, 0x4D};
  register_header_check(0, header0, sizeof(header0), header_check_mfg, stats);
}
}  // namespace

const file_hint file_hint_mfg = {"mfg", "Pro/ENGINEER Manufacturing", 2147483647, register_header_check_mfg};
