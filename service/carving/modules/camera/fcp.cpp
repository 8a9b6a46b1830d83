// Final Cut Pro projects.

#include "FormatModule.h"

// Accepts Final Cut Pro projects on a five-byte signature at offset 0; the check takes no named
// buffer and so adds no test of its own.
extern const file_hint file_hint_fcp;

namespace {
int header_check_fcp(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_fcp.extension);
}

void register_header_check_fcp(file_stats_entry* stats) {
  static const unsigned char header0[] = {0xA2, 0x4B, 0x65, 0x79, 0x47};
  register_header_check(0, header0, sizeof(header0), header_check_fcp, stats);
}
}  // namespace

const file_hint file_hint_fcp = {"fcp", "Final Cut Pro", 2147483647, register_header_check_fcp};
