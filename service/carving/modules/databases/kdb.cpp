// KeePass 1 databases.

#include "FormatModule.h"

// Recognises a database by an 8-byte signature at offset 0 and sets a lower size bound of 124
// bytes.
extern const file_hint file_hint_kdb;

namespace {
int header_check_kdb(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_kdb.extension);
  file_recovery_new->min_size = 124;
  return 1;
}

void register_header_check_kdb(file_stats_entry* stats) {
  // The fifth byte, 0x65, is all that separates this signature from the kdbx one.
  static const unsigned char header0[] = {0x03, 0xD9, 0xA2, 0x9A, 0x65, 0xFB, 0x4B, 0xB5};
  register_header_check(0, header0, sizeof(header0), header_check_kdb, stats);
}
}  // namespace

const file_hint file_hint_kdb = {"kdb", "KeePassX", 2147483647, register_header_check_kdb};
