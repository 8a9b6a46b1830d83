// Ciel accounting files.

#include "FormatModule.h"

// Accepts an accounting file on its sixteen-byte signature at offset 0, with no size taken from
// it.
extern const file_hint file_hint_sgcta;

namespace {
int header_check_sgcta(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_sgcta.extension);
}

void register_header_check_sgcta(file_stats_entry* stats) {
  // The second half, a 1 and seven zeros, must match too; the eight bytes before it are not
  // enough.
  static const unsigned char header0[] = {0x43, 0x61, 0x6D, 0x42, 0x46, 0x69, 0x6C, 0x65,
                                          0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_sgcta, stats);
}
}  // namespace

const file_hint file_hint_sgcta = {"sgcta", "Ciel", 2147483647, register_header_check_sgcta};
