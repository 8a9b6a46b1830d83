// DINO ticket files: their length follows the first two bytes.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises ticket files by a signature at offset 6 and sizes them from the little-endian length
// at 2, which stands before the signature.
extern const file_hint file_hint_bin;

namespace {
int header_check_bin(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Lengths below 65 are refused, which agrees with the min_size set below: 64 fails and 65
  // passes.
  if (!(h.Le32(2) >= 65)) return 0;
  const uint64_t size = h.Le32(2);
  accept_sized(file_recovery_new, file_hint_bin.extension, size);
  file_recovery_new->min_size = 65;
  return 1;
}

void register_header_check_bin(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x07, 0x00, 0x07, 0x09, 0x54, 0x61, 0x54, 0x69, 0x63, 0x6B, 0x65, 0x74, 0x73};
  register_header_check(6, header0, sizeof(header0), header_check_bin, stats);
}
}  // namespace

const file_hint file_hint_bin = {"Ticket.bin", "DINO", 2147483647, register_header_check_bin};
