// AppleSingle and AppleDouble files.

#include "FormatModule.h"

// Registers one eight-byte signature at offset 0. header_check_apple leaves the buffer unread and
// passes on the extension alone, so the entries within the file are not checked and give no
// length.
extern const file_hint file_hint_apple;

namespace {
int header_check_apple(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_apple.extension);
}

void register_header_check_apple(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x00, 0x05, 0x16, 0x07, 0x00, 0x02, 0x00, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_apple, stats);
}
}  // namespace

const file_hint file_hint_apple = {"apple", "AppleSingle/AppleDouble", 2147483647, register_header_check_apple};
