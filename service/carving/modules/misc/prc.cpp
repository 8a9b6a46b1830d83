// PalmOS applications.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts an application on sixteen bytes at offset 48, provided a later field is zero.
extern const file_hint file_hint_prc;

namespace {
int header_check_prc(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // The signature covers 48 to 63, so bytes 68 to 71 are an extra test. A zero value reads the
  // same in either byte order.
  if (!(h.Le32(68) == 0)) return 0;
  return accept_match(file_recovery_new, file_hint_prc.extension);
}

void register_header_check_prc(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x61, 0x70, 0x70, 0x6C};
  register_header_check(48, header0, sizeof(header0), header_check_prc, stats);
}
}  // namespace

const file_hint file_hint_prc = {"prc", "PalmOS application", 2147483647, register_header_check_prc};
