// Pro/ENGINEER drawings: text follows the signature.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Drawings are accepted when the 14-byte signature at offset 0 is followed by four printable
// bytes; nothing here gives their length.
extern const file_hint file_hint_drw;

namespace {
int header_check_drw(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // The 14 must stay equal to the signature's length: bytes 14 to 17 are the first ones that
  // registration has not already matched.
  if (!h.Printable(14, 4)) return 0;
  return accept_match(file_recovery_new, file_hint_drw.extension);
}

void register_header_check_drw(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x23, 0x55, 0x47, 0x43, 0x3A, 0x32, 0x20,
                                          0x44, 0x52, 0x41, 0x57, 0x49, 0x4E, 0x47};
  register_header_check(0, header0, sizeof(header0), header_check_drw, stats);
}
}  // namespace

const file_hint file_hint_drw = {"drw", "Pro/ENGINEER Drawing", 2147483647, register_header_check_drw};
