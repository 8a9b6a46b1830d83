// Rollei picture: recognised by its signature alone, without a size.

#include "FormatModule.h"

// Matches Rollei pictures by nine bytes at the very start. Once they are found, header_check_rdc
// has no condition of its own, and it hands over the extension without giving a length.
extern const file_hint file_hint_rdc;

namespace {
int header_check_rdc(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_rdc.extension);
}

void register_header_check_rdc(file_stats_entry* stats) {
  static const unsigned char rdc_header[] = {'D', 'S', 'C', '-', 'I', 'm', 'a', 'g', 'e'};
  register_header_check(0, rdc_header, sizeof(rdc_header), header_check_rdc, stats);
}
}  // namespace

const file_hint file_hint_rdc = {"rdc", "Rollei picture", 2147483647, register_header_check_rdc};
