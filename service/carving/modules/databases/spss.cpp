// SPSS saved data.

#include "FormatModule.h"

// Recognises saved data by a 23-byte signature at offset 0.
extern const file_hint file_hint_spss;

namespace {
int header_check_spss(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  // The extension comes from the hint, so matches are named "sav", not after the module. A
  // signature this long is taken as enough, and no other field is tested.
  return accept_match(file_recovery_new, file_hint_spss.extension);
}

void register_header_check_spss(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x24, 0x46, 0x4C, 0x32, 0x40, 0x28, 0x23, 0x29, 0x20, 0x53, 0x50, 0x53,
                                          0x53, 0x20, 0x44, 0x41, 0x54, 0x41, 0x20, 0x46, 0x49, 0x4C, 0x45};
  register_header_check(0, header0, sizeof(header0), header_check_spss, stats);
}
}  // namespace

const file_hint file_hint_spss = {"sav", "SPSS (Statistical Package for the Social Sciences) saved data", 2147483647,
                                  register_header_check_spss};
