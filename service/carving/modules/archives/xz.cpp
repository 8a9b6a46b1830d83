// xz streams: the signature alone.

#include "FormatModule.h"

// Seven bytes at offset 0 decide the match, and the check adds only a minimum size.
extern const file_hint file_hint_xz;

namespace {
int header_check_xz(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_xz.extension);
  file_recovery_new->min_size = 9;
  return 1;
}

void register_header_check_xz(file_stats_entry* stats) {
  // The first six bytes are the stream magic; the last is the first byte of the stream flags,
  // which is zero.
  static const unsigned char xz_header[] = {0xFD, '7', 'z', 'X', 'Z', 0x00, 0x00};
  register_header_check(0, xz_header, sizeof(xz_header), header_check_xz, stats);
}
}  // namespace

const file_hint file_hint_xz = {"xz", "xz Archive", 2147483647, register_header_check_xz};
