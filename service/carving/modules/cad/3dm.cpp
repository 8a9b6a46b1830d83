// Rhino models: blanks, then the version number.

#include "FormatModule.h"
#include "ModuleBytes.h"

// A 24-byte signature at offset 0 brings a candidate here, and the check accepts it if the first
// byte after any blanks is a decimal digit.
extern const file_hint file_hint_3dm;

namespace {
int header_check_3dm(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // The scan starts just past the signature. With three blanks and then '4', it accepts at offset
  // 27; a letter there would reject.
  for (uint64_t i = 24; i < h.Size(); ++i) {
    if (h.U8(i) == ' ') continue;
    if (h.U8(i) < '0' || h.U8(i) > '9') return 0;
    return accept_match(file_recovery_new, file_hint_3dm.extension);
  }
  // Reached when the buffer ends before a byte other than a blank turns up.
  return 0;
}

void register_header_check_3dm(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x33, 0x44, 0x20, 0x47, 0x65, 0x6F, 0x6D, 0x65, 0x74, 0x72, 0x79, 0x20,
                                          0x46, 0x69, 0x6C, 0x65, 0x20, 0x46, 0x6F, 0x72, 0x6D, 0x61, 0x74, 0x20};
  register_header_check(0, header0, sizeof(header0), header_check_3dm, stats);
}
}  // namespace

const file_hint file_hint_3dm = {"3dm", "Rhino / openNURBS", 2147483647, register_header_check_3dm};
