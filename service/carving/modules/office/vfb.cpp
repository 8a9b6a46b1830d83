// FontLab: recognised by its signature alone, without a size.

#include "FormatModule.h"

// The eight signature bytes at offset 0, including the closing 0x03 and 0x00, decide alone; the
// check looks at neither the probe nor the match in progress.
extern const file_hint file_hint_vfb;

namespace {
int header_check_vfb(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_vfb.extension);
}

void register_header_check_vfb(file_stats_entry* stats) {
  static const unsigned char vfb_header[] = {0x1A, 'W', 'L', 'F', '1', '0', 0x03, 0x00};
  register_header_check(0, vfb_header, sizeof(vfb_header), header_check_vfb, stats);
}
}  // namespace

const file_hint file_hint_vfb = {"vfb", "FontLab", 2147483647, register_header_check_vfb};
