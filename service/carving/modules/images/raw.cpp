// Contax picture RAW: recognised by its signature alone, without a size.

#include "FormatModule.h"

// Registers the Contax signature at offset 25, so the 25 bytes before it play no part in the
// match. header_check_raw reads nothing more and passes on only the extension.
extern const file_hint file_hint_raw;

namespace {
int header_check_raw(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_raw.extension);
}

void register_header_check_raw(file_stats_entry* stats) {
  static const unsigned char raw_header[] = {'A', 'R', 'E', 'C', 'O', 'Y', 'K'};
  register_header_check(25, raw_header, sizeof(raw_header), header_check_raw, stats);
}
}  // namespace

const file_hint file_hint_raw = {"raw", "Contax picture RAW", 2147483647, register_header_check_raw};
