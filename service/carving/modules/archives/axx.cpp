// AxCrypt files: the first header block's length gives the smallest file.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts the signature only when the length field at offset 37 is plausible, and derives the
// minimum size from that field.
extern const file_hint file_hint_axx;

namespace {
int header_check_axx(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (!(header.Le32(37) >= 5)) return 0;
  accept_match(file_recovery_new, file_hint_axx.extension);
  // The length is added to its own offset, so 5, the least accepted, gives 42. Widening to 64 bits
  // first keeps a length near 4 GiB from wrapping round to a tiny minimum.
  file_recovery_new->min_size = uint64_t{header.Le32(37)} + 37;
  return 1;
}

void register_header_check_axx(file_stats_entry* stats) {
  static const unsigned char axx_header[] = {0xC0, 0xB9, 0x07, 0x2E, 0x4F, 0x93, 0xF1, 0x46, 0xA0, 0x15, 0x79,
                                             0x2C, 0xA1, 0xD9, 0xE8, 0x21, 0x15, 0x00, 0x00, 0x00, 0x02};
  register_header_check(0, axx_header, sizeof(axx_header), header_check_axx, stats);
}
}  // namespace

const file_hint file_hint_axx = {"axx", "AxCrypt", 2147483647, register_header_check_axx};
