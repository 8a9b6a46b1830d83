// AVCHD index and movie-object files.

#include "FormatModule.h"

// Claims two kinds of AVCHD file through one shared check, which reads no further bytes because
// the eight-byte signature is the whole test.
extern const file_hint file_hint_bdm;

namespace {
int header_check_bdm(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_bdm.extension);
}

void register_header_check_bdm(file_stats_entry* stats) {
  static const unsigned char kHeaders[][8] = {
      {0x49, 0x4E, 0x44, 0x58, 0x30, 0x31, 0x30, 0x30},
      {0x4D, 0x4F, 0x42, 0x4A, 0x30, 0x31, 0x30, 0x30},
  };
  // The reference keeps the array type, so sizeof(header) is the row's 8 bytes and not a pointer's
  // size.
  for (const auto& header : kHeaders) register_header_check(0, header, sizeof(header), header_check_bdm, stats);
}
}  // namespace

const file_hint file_hint_bdm = {"bdm", "AVHCD index", 2147483647, register_header_check_bdm};
