// Shorten streams: the signature alone.

#include "FormatModule.h"

// Accepts streams on "ajkg" and the byte 2 after it; the header check ignores the buffer and sets
// no size.
extern const file_hint file_hint_shn;

namespace {
int header_check_shn(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_shn.extension);
  return 1;
}

void register_header_check_shn(file_stats_entry* stats) {
  // A stream with another value in the fifth byte is not matched.
  static const unsigned char shn_header[] = {'a', 'j', 'k', 'g', 0x02};
  register_header_check(0, shn_header, sizeof(shn_header), header_check_shn, stats);
}
}  // namespace

const file_hint file_hint_shn = {"shn", "Shorten audio file", 2147483647, register_header_check_shn};
