// NIS-Elements images: a version digit after the signature chunk.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts an image when a 35-byte signature at offset 16 is followed directly by a decimal digit.
extern const file_hint file_hint_nd2;

namespace {
int header_check_nd2(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // The signature ends at 16 + 35 = 51, so byte 51 is the first one it does not cover. A '2' there
  // passes, while a letter is refused; the digit itself does not affect the extension.
  if (!(h.U8(51) >= '0' && h.U8(51) <= '9')) return 0;
  return accept_match(file_recovery_new, file_hint_nd2.extension);
}

void register_header_check_nd2(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x4E, 0x44, 0x32, 0x20, 0x46, 0x49, 0x4C, 0x45, 0x20, 0x53, 0x49, 0x47,
                                          0x4E, 0x41, 0x54, 0x55, 0x52, 0x45, 0x20, 0x43, 0x48, 0x55, 0x4E, 0x4B,
                                          0x20, 0x4E, 0x41, 0x4D, 0x45, 0x30, 0x31, 0x21, 0x56, 0x65, 0x72};
  register_header_check(16, header0, sizeof(header0), header_check_nd2, stats);
}
}  // namespace

const file_hint file_hint_nd2 = {"nd2", "NIS-Elements", 2147483647, register_header_check_nd2};
