// ShadowProtect images: the signature alone.

#include "FormatModule.h"

// Accepts any block that opens with the twelve registered bytes, without reading further.
extern const file_hint file_hint_spf;

namespace {
int header_check_spf(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_spf.extension);
}

void register_header_check_spf(file_stats_entry* stats) {
  static const unsigned char spf_header[] = {'S', 'P', 'F', 'I', 0x00, 0x02, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00};
  // The signature contains zero bytes and ends in them, so sizeof gives its length; a string
  // function would stop after four characters.
  register_header_check(0, spf_header, sizeof(spf_header), header_check_spf, stats);
}
}  // namespace

const file_hint file_hint_spf = {"spf", "ShadowProtect", 2147483647, register_header_check_spf};
