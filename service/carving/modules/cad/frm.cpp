// Pro/ENGINEER drawing forms: text follows the signature.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Drawing forms are accepted when the 14-byte signature at offset 0 is followed by four printable
// bytes; no end is worked out.
extern const file_hint file_hint_frm;

namespace {
int header_check_frm(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Tests bytes 14 to 17. If the signature is ever lengthened, this offset has to move with it.
  if (!h.Printable(14, 4)) return 0;
  return accept_match(file_recovery_new, file_hint_frm.extension);
}

void register_header_check_frm(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x23, 0x55, 0x47, 0x43, 0x3A, 0x32, 0x20,
                                          0x44, 0x57, 0x47, 0x46, 0x4F, 0x52, 0x4D};
  register_header_check(0, header0, sizeof(header0), header_check_frm, stats);
}
}  // namespace

const file_hint file_hint_frm = {"frm", "Pro/ENGINEER Drawing Form", 2147483647, register_header_check_frm};
