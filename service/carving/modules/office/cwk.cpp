// AppleWorks (ClarisWorks) document.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts a "BOBO" signature at byte 4 when the eight bytes from 12 are zero and the value at 20
// is 256, which little-endian is the byte pair 00 01. The check sets no size.
extern const file_hint file_hint_cwk;

namespace {
int header_check_cwk(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (!header.Zero(12, 8) || header.Le16(20) != 256) return 0;
  return accept_match(file_recovery_new, file_hint_cwk.extension);
}

void register_header_check_cwk(file_stats_entry* stats) {
  register_header_check(4, "BOBO", 4, header_check_cwk, stats);
}
}  // namespace

const file_hint file_hint_cwk = {"cwk", "AppleWorks", 209715200, register_header_check_cwk};
