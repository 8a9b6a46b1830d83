// Didson sonar files: frame and beam settings by version.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises sonar files in versions 3, 4 and 5, each registered with its own signature but
// sharing one check. The version byte at 3 selects which settings are plausible; no size is set.
extern const file_hint file_hint_ddf;

namespace {
int header_check_ddf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Version 5 allows four values at 16 and a range at 24, while the older ones allow 48 or 96 and
  // exactly 512. So 64 with 512 passes in version 5 and fails in version 3.
  if (!(h.U8(3) == 5 ? ((h.Le32(16) == 48 || h.Le32(16) == 64 || h.Le32(16) == 96 || h.Le32(16) == 128) &&
                        h.Le32(24) >= 512 && h.Le32(24) <= 4096)
                     : ((h.Le32(16) == 0x30 || h.Le32(16) == 0x60) && h.Le32(24) == 512)))
    return 0;
  return accept_match(file_recovery_new, file_hint_ddf.extension);
}

void register_header_check_ddf(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x44, 0x44, 0x46, 0x03};
  static const unsigned char header1[] = {0x44, 0x44, 0x46, 0x04};
  static const unsigned char header2[] = {0x44, 0x44, 0x46, 0x05};
  register_header_check(0, header0, sizeof(header0), header_check_ddf, stats);
  register_header_check(0, header1, sizeof(header1), header_check_ddf, stats);
  register_header_check(0, header2, sizeof(header2), header_check_ddf, stats);
}
}  // namespace

const file_hint file_hint_ddf = {"ddf", "Didson Data File", 2147483647, register_header_check_ddf};
