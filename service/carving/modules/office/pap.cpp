// Papyrus word file: recognised by its signature alone, without a size.

#include "FormatModule.h"

extern const file_hint file_hint_pap;

namespace {
int header_check_pap(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_pap.extension);
}

void register_header_check_pap(file_stats_entry* stats) {
  static const unsigned char pap_header[] = {'P', 'A', 'P', '1'};
  register_header_check(0, pap_header, sizeof(pap_header), header_check_pap, stats);
}
}  // namespace

const file_hint file_hint_pap = {"pap", "Papyrus word file", 1048576, register_header_check_pap};
