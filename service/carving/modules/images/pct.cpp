// Macintosh Picture: its signature lies beyond the bytes a header check is given, so the check, which
// reads it through the bounded view, never accepts.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_pct;

namespace {
const unsigned char pct_header[] = {0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00};
constexpr unsigned int kPctOffset = 522;

int header_check_pct(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  if (!ModuleBytes(buffer, buffer_size).Equals(kPctOffset, pct_header, sizeof(pct_header))) return 0;
  accept_match(file_recovery_new, file_hint_pct.extension);
  return 1;
}

void register_header_check_pct(file_stats_entry* stats) {
  register_header_check(kPctOffset, pct_header, sizeof(pct_header), header_check_pct, stats);
}
}  // namespace

const file_hint file_hint_pct = {"pct", "Macintosh Picture", 2147483647, register_header_check_pct};
