// XFI fuel injection calibrations: a fixed length.

#include "FormatModule.h"

// Accepts a calibration on its nine-byte signature at offset 0 and gives it a constant size.
extern const file_hint file_hint_gct;

namespace {
int header_check_gct(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  // The size is not read from the data: every match gets 2416 bytes, whatever follows the
  // signature.
  const uint64_t size = uint64_t{2416};
  return accept_sized(file_recovery_new, file_hint_gct.extension, size);
}

void register_header_check_gct(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x4A, 0x4C, 0x47, 0x45, 0x4E, 0x32, 0x58, 0x46, 0x49};
  register_header_check(0, header0, sizeof(header0), header_check_gct, stats);
}
}  // namespace

const file_hint file_hint_gct = {"gct", "XFI Electronic Fuel Injection Systems", 2147483647, register_header_check_gct};
