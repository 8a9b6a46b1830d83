// Netpbm: "P1" to "P6" followed by a comment line; the digit names the kind.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Tells the three Netpbm kinds apart and gives each its own extension instead of the hint's
// general one. Only files with a comment right after the magic are matched, since the signature
// includes the newline, the hash and a space.
extern const file_hint file_hint_pnm;

namespace {
int header_check_pnm(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // The signature ends at byte 4, so these are the first three characters of the comment's text.
  for (uint64_t i = 5; i < 8; ++i)
    if (!IsPrintable(header.U8(i))) return 0;
  switch (header.U8(1)) {
    case '1':
    case '4':
      return accept_match(file_recovery_new, "pbm");
    case '2':
    case '5':
      return accept_match(file_recovery_new, "pgm");
    // Only digits 1 to 6 are registered, so this case stands for 3 and 6.
    default:
      return accept_match(file_recovery_new, "ppm");
  }
}

void register_header_check_pnm(file_stats_entry* stats) {
  static const unsigned char pnm_headers[][5] = {{'P', '1', 0x0A, 0x23, 0x20}, {'P', '2', 0x0A, 0x23, 0x20},
                                                 {'P', '3', 0x0A, 0x23, 0x20}, {'P', '4', 0x0A, 0x23, 0x20},
                                                 {'P', '5', 0x0A, 0x23, 0x20}, {'P', '6', 0x0A, 0x23, 0x20}};
  // Taking each row by reference keeps its array type, so sizeof gives 5 and not a pointer's size.
  for (const auto& pnm_header : pnm_headers)
    register_header_check(0, pnm_header, sizeof(pnm_header), header_check_pnm, stats);
}
}  // namespace

const file_hint file_hint_pnm = {"pnm", "Netpbm (PBM/PGM/PPM)", 2147483647, register_header_check_pnm};
