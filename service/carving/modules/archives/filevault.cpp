// FileVault disk images: the signature alone.

#include "FormatModule.h"

// Accepts a disk image on the eight letters at its start, without reading the buffer or setting a
// size.
extern const file_hint file_hint_filevault;

namespace {
int header_check_filevault(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  // Matches are named "img" after the hint's extension, not after the format.
  return accept_match(file_recovery_new, file_hint_filevault.extension);
}

void register_header_check_filevault(file_stats_entry* stats) {
  static const unsigned char filevault_header[] = {'e', 'n', 'c', 'r', 'c', 'd', 's', 'a'};
  register_header_check(0, filevault_header, sizeof(filevault_header), header_check_filevault, stats);
}
}  // namespace

const file_hint file_hint_filevault = {"img", "Filevault", 2147483647, register_header_check_filevault};
