// Sony Vegas projects: a RIFF-like form whose length stands at 16.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognizes Vegas projects by a five-byte signature and takes the 32-bit length in the header,
// unchanged, as the file size.
extern const file_hint file_hint_veg;

namespace {
int header_check_veg(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  const uint32_t length = h.Le32(16);
  // The length field itself ends at byte 20, so a smaller value cannot describe a file that
  // contains it.
  if (length < 20) return 0;
  return accept_sized(file_recovery_new, file_hint_veg.extension, length);
}

void register_header_check_veg(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x72, 0x69, 0x66, 0x66, 0x2E};
  register_header_check(0, header0, sizeof(header0), header_check_veg, stats);
}
}  // namespace

const file_hint file_hint_veg = {"veg", "Sony Vegas", 2147483647, register_header_check_veg};
