// Canon Raw (CIFF): a byte-order mark, then the "HEAPCCDR" heap at 6.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts a candidate when the heap name fills bytes 6 to 13, behind either byte-order mark. The
// check reads no length, so it sets only an end check and no expected size.
extern const file_hint file_hint_crw;

namespace {
int header_check_crw(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (header.U8(1) != header.U8(0) || !header.Equals(6, "HEAPCCDR")) return 0;
  accept_match(file_recovery_new, file_hint_crw.extension);
  file_recovery_new->file_check = file_check_module_end;
  return 1;
}

// Both byte orders share one check, since the heap name reads the same in either.
void register_header_check_crw(file_stats_entry* stats) {
  register_header_check(0, "II", 2, header_check_crw, stats);
  register_header_check(0, "MM", 2, header_check_crw, stats);
}
}  // namespace

const file_hint file_hint_crw = {"crw", "Canon Raw picture", 2147483647, register_header_check_crw};
