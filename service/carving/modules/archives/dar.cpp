// dar archives: the flags after the magic number.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Narrows a four-byte signature, three bytes of it zero, by two letters that must follow at fixed
// places.
extern const file_hint file_hint_dar;

namespace {
int header_check_dar(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // Either letter may be 'N', but zero is never allowed, so a probe that ends before offset 15 is
  // refused.
  if (!((header.U8(14) == 'T' || header.U8(14) == 'N') && (header.U8(15) == 'S' || header.U8(15) == 'N'))) return 0;
  accept_match(file_recovery_new, file_hint_dar.extension);
  return 1;
}

void register_header_check_dar(file_stats_entry* stats) {
  static const unsigned char dar_header[] = {0x00, 0x00, 0x00, 0x7B};
  register_header_check(0, dar_header, sizeof(dar_header), header_check_dar, stats);
}
}  // namespace

const file_hint file_hint_dar = {"dar", "dar archive", 2147483647, register_header_check_dar};
