// GTA San Andreas saves of the Xbox: a fixed length.

#include "FormatModule.h"

// Accepts a save on nine signature bytes at offset 20 and gives it a constant size.
extern const file_hint file_hint_xsv;

namespace {
int header_check_xsv(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  // The size counts from the start of the file, 20 bytes before the signature, and is the same for
  // every match.
  const uint64_t size = uint64_t{202772};
  return accept_sized(file_recovery_new, file_hint_xsv.extension, size);
}

void register_header_check_xsv(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x42, 0x4C, 0x4F, 0x43, 0x4B, 0x4C, 0xDC, 0x1D, 0x64};
  register_header_check(20, header0, sizeof(header0), header_check_xsv, stats);
}
}  // namespace

const file_hint file_hint_xsv = {"xsv", "XBOX GTA San Andreas Save File", 2147483647, register_header_check_xsv};
