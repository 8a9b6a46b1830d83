// GIMP image: the version text ends with a NUL, then non-zero width and height and the colour mode.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_xcf;

namespace {
int header_check_xcf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (header.U8(13) != 0 || header.Le32(14) == 0 || header.Le32(18) == 0 || header.Be32(22) > 2) return 0;
  return accept_match(file_recovery_new, file_hint_xcf.extension);
}

void register_header_check_xcf(file_stats_entry* stats) {
  register_header_check(0, "gimp xcf file", 13, header_check_xcf, stats);
  register_header_check(0, "gimp xcf v001", 13, header_check_xcf, stats);
  register_header_check(0, "gimp xcf v002", 13, header_check_xcf, stats);
}
}  // namespace

const file_hint file_hint_xcf = {"xcf", "Gimp XCF File", 1073741824, register_header_check_xcf};
