// Nokia text messages in UTF-16LE.

#include "FormatModule.h"

// Recognises a message by a 40-byte signature at offset 0, which is 20 UTF-16LE code units.
extern const file_hint file_hint_vmg;

namespace {
int header_check_vmg(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_vmg.extension);
  // Set last, so accept_match cannot overwrite it.
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

void register_header_check_vmg(file_stats_entry* stats) {
  // The zero high bytes are part of the match: the same text in one byte per character, or behind
  // a byte order mark, is not found.
  static const unsigned char header0[] = {0x42, 0x00, 0x45, 0x00, 0x47, 0x00, 0x49, 0x00, 0x4E, 0x00,
                                          0x3A, 0x00, 0x56, 0x00, 0x4D, 0x00, 0x53, 0x00, 0x47, 0x00,
                                          0x0A, 0x00, 0x56, 0x00, 0x45, 0x00, 0x52, 0x00, 0x53, 0x00,
                                          0x49, 0x00, 0x4F, 0x00, 0x4E, 0x00, 0x3A, 0x00, 0x31, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_vmg, stats);
}
}  // namespace

const file_hint file_hint_vmg = {"vmg", "Nokia Text Message", 2147483647, register_header_check_vmg};
