// SymBackup files: the signature alone.

#include "FormatModule.h"

// Accepts a file on a sixteen-byte signature without reading the buffer, and sets no size.
extern const file_hint file_hint_fbf;

namespace {
int header_check_fbf(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_fbf.extension);
}

void register_header_check_fbf(file_stats_entry* stats) {
  // The version text "1.0" is part of the signature, so a file with another version there isn't
  // matched.
  static const unsigned char fbf_header[] = {'S', 'y', 'm', 'B', 'a', 'k',  'U',  'p',
                                             ' ', ' ', '1', '.', '0', 0x0A, 0x1A, 0x01};
  register_header_check(0, fbf_header, sizeof(fbf_header), header_check_fbf, stats);
}
}  // namespace

const file_hint file_hint_fbf = {"fbf", "SymBackup", 2147483647, register_header_check_fbf};
