// FreeHand 10 documents.

#include "FormatModule.h"

// Documents are recognized by a 36-byte signature at offset 0, with a fixed minimum size and no
// length taken from the header.
extern const file_hint file_hint_fh10;

namespace {
int header_check_fh10(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  // The extension comes from the hint, whose text is "fh1" although the names in the code say
  // fh10.
  accept_match(file_recovery_new, file_hint_fh10.extension);
  file_recovery_new->min_size = 4096;
  return 1;
}

void register_header_check_fh10(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x1C, 0x01, 0x00, 0x00, 0x02, 0x00, 0x04, 0x1C, 0x01, 0x14, 0x00, 0x02,
                                          0x00, 0x14, 0x1C, 0x01, 0x16, 0x00, 0x02, 0x00, 0x08, 0x1C, 0x01, 0x1E,
                                          0x00, 0x0A, 0x46, 0x72, 0x65, 0x65, 0x48, 0x61, 0x6E, 0x64, 0x31, 0x30};
  register_header_check(0, header0, sizeof(header0), header_check_fh10, stats);
}
}  // namespace

const file_hint file_hint_fh10 = {"fh1", "Macromedia Freehand 10", 2147483647, register_header_check_fh10};
