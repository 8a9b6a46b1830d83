// InstallShield cabinets: the header file (hdr) records its length; the data cabinets do not.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Takes every block that opens with the registered four characters and tests its fixed fields. The
// fields at 16 and 20 then decide between a cab accepted without a length and a header file that
// passes on its own.
extern const file_hint file_hint_hdr;

namespace {
constexpr uint32_t kDataCabinetMark = 512;

int header_check_hdr(const unsigned char* buffer, unsigned int buffer_size, const struct file_recovery*,
                     struct file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (header.Le16(6) != 0x0100 || header.Le32(8) != 0) return 0;
  // This test has to come before accept_sized, or a data cabinet would be given 512 as its length.
  if (header.Le16(16) == 0 && header.Le32(20) == kDataCabinetMark) return accept_match(file_recovery_new, "cab");
  return accept_sized(file_recovery_new, file_hint_hdr.extension, header.Le32(20));
}

void register_header_check_hdr(file_stats_entry* stats) {
  register_header_check(0, "ISc(", 4, header_check_hdr, stats);
}
}  // namespace

const file_hint file_hint_hdr = {"hdr", "InstallShield", 2147483647, register_header_check_hdr};
