// Reson sonar data.

#include "FormatModule.h"

// Accepts sonar data on a 25-byte signature at offset 0, without a size or a further test.
extern const file_hint file_hint_pds;

namespace {
int header_check_pds(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_pds.extension);
}

void register_header_check_pds(file_stats_entry* stats) {
  // Many of these bytes are zero, but they are compared like the rest; sizeof counts them, so the
  // whole run has to match.
  static const unsigned char header0[] = {0x0C, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0x02, 0x00, 0x00, 0x04, 0x5B, 0x48, 0x45, 0x41, 0x44, 0x45, 0x52, 0x5D};
  register_header_check(0, header0, sizeof(header0), header_check_pds, stats);
}
}  // namespace

const file_hint file_hint_pds = {"pds", "Reson - Sonar Data", 2147483647, register_header_check_pds};
