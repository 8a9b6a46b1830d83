// Compiled Windows resources.

#include "FormatModule.h"

// Accepts a resource file on fourteen bytes at offset 0, with no other test.
extern const file_hint file_hint_res;

namespace {
int header_check_res(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_res.extension);
}

void register_header_check_res(file_stats_entry* stats) {
  // The leading zeros belong to the signature, so a match starts at the first of them and not at
  // the first nonzero byte.
  static const unsigned char header0[] = {0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00,
                                          0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF};
  register_header_check(0, header0, sizeof(header0), header_check_res, stats);
}
}  // namespace

const file_hint file_hint_res = {"res", "Microsoft Visual Studio Resource file", 2147483647, register_header_check_res};
