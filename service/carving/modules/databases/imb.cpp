// Incredimail files.

#include "FormatModule.h"

// Recognises a file by 15 bytes starting at offset 1, and leaves byte 0 unchecked.
extern const file_hint file_hint_imb;

namespace {
int header_check_imb(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_imb.extension);
  // The signature covers offsets 1 to 15, so 16 bytes is the shortest file that can hold all of
  // it.
  file_recovery_new->min_size = 16;
  return 1;
}

void register_header_check_imb(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x00, 0x00, 0x00, 0x49, 0x6E, 0x63, 0x72, 0x65,
                                          0x64, 0x69, 0x6D, 0x61, 0x69, 0x6C, 0x20};
  register_header_check(1, header0, sizeof(header0), header_check_imb, stats);
}
}  // namespace

const file_hint file_hint_imb = {"imb", "Incredimail", 2147483647, register_header_check_imb};
