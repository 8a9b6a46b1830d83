// Veeam incremental backups: the signature alone.

#include "FormatModule.h"

// Accepts on twelve fixed bytes, with no further test in the check itself.
extern const file_hint file_hint_vib;

namespace {
int header_check_vib(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_vib.extension);
}

void register_header_check_vib(file_stats_entry* stats) {
  static const unsigned char vib_header[] = {0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 'm', 'd', '5', 0x00};
  // The pattern covers bytes 4 to 15; the four bytes in front of it are not compared, so they may
  // hold anything.
  register_header_check(4, vib_header, sizeof(vib_header), header_check_vib, stats);
}
}  // namespace

const file_hint file_hint_vib = {"vib", "Veeam Incremental Backup", 2147483647, register_header_check_vib};
