// dBase III tables: a plausible last-update date and zero reserved bytes.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognizes dBase III tables by one signature byte, which says little on its own, so the date and
// reserved fields carry the decision.
extern const file_hint file_hint_dbf;

namespace {
int header_check_dbf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Year bytes 0 to 19 and 81 to 119 pass, 20 to 80 do not. Day and month are tested apart, so 31
  // February passes.
  if (!((h.U8(1) < 20 || (h.U8(1) >= 81 && h.U8(1) <= 119)) && h.U8(2) >= 1 && h.U8(2) <= 12 && h.U8(3) >= 1 &&
        h.U8(3) <= 31 && h.Zero(12, 16) && h.Zero(30, 2)))
    return 0;
  return accept_match(file_recovery_new, file_hint_dbf.extension);
}

void register_header_check_dbf(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x03};
  register_header_check_probe_only(0, header0, sizeof(header0), header_check_dbf, stats);
}
}  // namespace

const file_hint file_hint_dbf = {"dbf", "DBase 3, prone to false positive", 2147483647, register_header_check_dbf};
