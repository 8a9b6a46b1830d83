// KeePass 2 databases.

#include "FormatModule.h"

// Recognises a database by an 8-byte signature at offset 0, with the same 124-byte lower bound as
// the kdb module.
extern const file_hint file_hint_kdbx;

namespace {
int header_check_kdbx(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_kdbx.extension);
  file_recovery_new->min_size = 124;
  return 1;
}

void register_header_check_kdbx(file_stats_entry* stats) {
  // Byte 4 must stay 0x67; with 0x65 this would claim kdb files.
  static const unsigned char header0[] = {0x03, 0xD9, 0xA2, 0x9A, 0x67, 0xFB, 0x4B, 0xB5};
  register_header_check(0, header0, sizeof(header0), header_check_kdbx, stats);
}
}  // namespace

const file_hint file_hint_kdbx = {"kdbx", "KeePassX", 2147483647, register_header_check_kdbx};
