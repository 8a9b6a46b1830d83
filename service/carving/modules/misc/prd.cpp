// PRTG monitoring data.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts monitoring data when a plain eight-byte signature is confirmed by two repeated patterns
// further on.
extern const file_hint file_hint_prd;

namespace {
int header_check_prd(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // The signature is a 1 and seven zeros, which other data can easily share; the same three bytes
  // at 13 and 21 are therefore both required.
  if (!(h.Equals(13, "\xDB\xE4\x40", 3) && h.Equals(21, "\xDB\xE4\x40", 3))) return 0;
  return accept_match(file_recovery_new, file_hint_prd.extension);
}

void register_header_check_prd(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_prd, stats);
}
}  // namespace

const file_hint file_hint_prd = {"prd", "Paessler PRTG", 2147483647, register_header_check_prd};
