// Access 2007 databases.

#include "FormatModule.h"

// Accepts Access 2007 databases on a twenty-byte signature at offset 0, with no further test of
// the header.
extern const file_hint file_hint_accdb;

namespace {
int header_check_accdb(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_accdb.extension);
}

void register_header_check_accdb(file_stats_entry* stats) {
  // The signature starts with a zero byte and holds others, so its length must come from sizeof
  // and not from a string length.
  static const unsigned char header0[] = {0x00, 0x01, 0x00, 0x00, 0x53, 0x74, 0x61, 0x6E, 0x64, 0x61,
                                          0x72, 0x64, 0x20, 0x41, 0x43, 0x45, 0x20, 0x44, 0x42, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_accdb, stats);
}
}  // namespace

const file_hint file_hint_accdb = {"accdb", "Access Data Base", 2147483647, register_header_check_accdb};
