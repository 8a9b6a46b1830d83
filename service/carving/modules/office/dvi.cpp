// TeX DVI: the preamble's comment length gives the least size of a file.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts on the 12 signature bytes alone and sets a lower bound, not a length: 15 fixed preamble
// bytes, the last of which is the comment length at 14, plus the comment.
extern const file_hint file_hint_dvi;

namespace {
int header_check_dvi(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_dvi.extension);
  // A 27-byte comment gives 42; an empty one leaves 15.
  file_recovery_new->min_size = 15 + uint64_t{ModuleBytes(buffer, buffer_size).U8(14)};
  return 1;
}

void register_header_check_dvi(file_stats_entry* stats) {
  static const unsigned char dvi_header[] = {0xF7, 0x02, 0x01, 0x83, 0x92, 0xC0, 0x1C, 0x3B, 0x00, 0x00, 0x00, 0x00};
  register_header_check(0, dvi_header, sizeof(dvi_header), header_check_dvi, stats);
}
}  // namespace

const file_hint file_hint_dvi = {"dvi", "TeX DVI", 2147483647, register_header_check_dvi};
