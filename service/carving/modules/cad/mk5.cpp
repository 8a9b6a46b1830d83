// Custom CAD-CAM files: a fixed value at 28.

#include "FormatModule.h"
#include "ModuleBytes.h"

// A four-byte signature at offset 0 is backed by a second fixed value further into the header.
extern const file_hint file_hint_mk5;

namespace {
int header_check_mk5(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Read as little-endian, so the bytes in the file from 28 on are 00 40 1C 46.
  if (h.Le32(28) != 0x461C4000) return 0;
  return accept_match(file_recovery_new, file_hint_mk5.extension);
}

void register_header_check_mk5(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x36, 0xFF, 0xFF, 0xFF};
  register_header_check(0, header0, sizeof(header0), header_check_mk5, stats);
}
}  // namespace

const file_hint file_hint_mk5 = {"mk5", "Custom CAD-CAM", 2147483647, register_header_check_mk5};
