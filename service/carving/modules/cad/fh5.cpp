// FreeHand 5 documents: the header gives the length, which nothing later confirms.

#include "FormatModule.h"
#include "ModuleBytes.h"

// After an eight-byte signature the check reads a big-endian length, rejects one that is too
// small, and stores it as the expected size.
extern const file_hint file_hint_fh5;

namespace {
int header_check_fh5(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  const uint32_t length = h.Be32(8);
  // The signature and the length field together fill bytes 0 to 11, so a smaller value could not
  // even cover them.
  if (length < 12) return 0;
  accept_match(file_recovery_new, file_hint_fh5.extension);
  file_recovery_new->min_size = 4096;
  file_recovery_new->expected_size = length;
  return 1;
}

void register_header_check_fh5(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x41, 0x47, 0x44, 0x31, 0xBE, 0xB8, 0xBB, 0xCE};
  register_header_check(0, header0, sizeof(header0), header_check_fh5, stats);
}
}  // namespace

const file_hint file_hint_fh5 = {"fh5", "Macromedia Freehand 5", 2147483647, register_header_check_fh5};
