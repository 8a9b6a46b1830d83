// Ghost images.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Backs a three-byte signature with eight fixed bytes at offset 8, and sets no size.
extern const file_hint file_hint_gho;

namespace {
int header_check_gho(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // The explicit length matters: passed as plain text, the literal would end at its first zero
  // byte and only two bytes would be compared.
  if (!(header.Equals(8, "\x01\x01\x00\x00\x00\x00\x00\x00", 8))) return 0;
  accept_match(file_recovery_new, file_hint_gho.extension);
  return 1;
}

void register_header_check_gho(file_stats_entry* stats) {
  static const unsigned char gho_header[] = {0xFE, 0xEF, 0x01};
  register_header_check(0, gho_header, sizeof(gho_header), header_check_gho, stats);
}
}  // namespace

const file_hint file_hint_gho = {"gho", "Ghost", 2147483647, register_header_check_gho};
