// StuffIt archives: the signature alone.

#include "FormatModule.h"

// Seven letters at offset 0 are the whole test, and a hit is accepted with the extension sit.
extern const file_hint file_hint_stuffit;

namespace {
int header_check_stuffit(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_stuffit.extension);
}

void register_header_check_stuffit(file_stats_entry* stats) {
  // Spelled out as an array so that sizeof is 7; a string literal would add its closing zero to
  // the bytes to match.
  static const unsigned char stuffit_header[] = {'S', 't', 'u', 'f', 'f', 'I', 't'};
  register_header_check(0, stuffit_header, sizeof(stuffit_header), header_check_stuffit, stats);
}
}  // namespace

const file_hint file_hint_stuffit = {"sit", "StuffIt Archive", 2147483647, register_header_check_stuffit};
