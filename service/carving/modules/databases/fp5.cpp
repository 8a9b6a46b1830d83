// FileMaker Pro 5 files.

#include "FormatModule.h"

// Accepts FileMaker Pro 5 files on a sixteen-byte signature. Its first fifteen bytes are also
// those of fp7.cpp, so the last byte alone keeps the two formats apart.
extern const file_hint file_hint_fp5;

namespace {
int header_check_fp5(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_fp5.extension);
}

void register_header_check_fp5(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01,
                                          0x00, 0x05, 0x00, 0x02, 0x00, 0x02, 0xC0, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_fp5, stats);
}
}  // namespace

const file_hint file_hint_fp5 = {"fp5", "File Maker Pro", 2147483647, register_header_check_fp5};
