// Navision databases: the signature repeats inside a database, so one match claims the rest.

#include "FormatModule.h"

extern const file_hint file_hint_fdb;

namespace {
int header_check_fdb(const unsigned char*, unsigned int, const file_recovery* current,
                     file_recovery* file_recovery_new) {
  if (is_match_of(current, file_hint_fdb)) return 0;
  return accept_match(file_recovery_new, file_hint_fdb.extension);
}

void register_header_check_fdb(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x00, 0x00, 0x00, 0x5C, 0xA0, 0x83, 0x02};
  register_header_check(5, header0, sizeof(header0), header_check_fdb, stats);
}
}  // namespace

const file_hint file_hint_fdb = {"fdb", "Microsoft Dynamics NAV (MS Navision)", 2147483647, register_header_check_fdb};
