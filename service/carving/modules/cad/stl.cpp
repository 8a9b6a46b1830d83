// Binary STL: an 80-byte header (here a name ended by NUL and padded with blanks, which tells it
// from the text form), the triangle count, then 50 bytes per triangle.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_stl;

namespace {
int header_check_stl(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  uint64_t end = 0;
  while (end < 80 && h.U8(end) != 0) ++end;
  if (end > 64) return 0;
  for (uint64_t i = end + 1; i < 80; ++i)
    if (h.U8(i) != ' ') return 0;
  return accept_sized(file_recovery_new, file_hint_stl.extension, 50 * uint64_t{h.Le32(80)} + 84);
}

void register_header_check_stl(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x73, 0x6F, 0x6C, 0x69, 0x64, 0x20};
  register_header_check(0, header0, sizeof(header0), header_check_stl, stats);
}
}  // namespace

const file_hint file_hint_stl = {"stl", "Stereolithography CAD (Binary format)", 2147483647, register_header_check_stl};
