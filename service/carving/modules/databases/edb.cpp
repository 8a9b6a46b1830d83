// Exchange (ESE) databases.

#include "FormatModule.h"

// Accepts Exchange databases on an eight-byte signature at 4; the four bytes before it are not
// looked at, so their value never affects a match.
extern const file_hint file_hint_edb;

namespace {
int header_check_edb(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_edb.extension);
}

void register_header_check_edb(file_stats_entry* stats) {
  static const unsigned char header0[] = {0xEF, 0xCD, 0xAB, 0x89, 0x20, 0x06, 0x00, 0x00};
  register_header_check(4, header0, sizeof(header0), header_check_edb, stats);
}
}  // namespace

const file_hint file_hint_edb = {"edb", "Exchange Database", 2147483647, register_header_check_edb};
