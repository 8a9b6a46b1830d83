// Ahnenblatt genealogy files: a dBase-like prefix before the name.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognizes Ahnenblatt files by a ten-byte signature at 8 together with a prefix at the very
// start.
extern const file_hint file_hint_ahn;

namespace {
int header_check_ahn(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Offset 0 is the start of the file, not of the signature. The count of 4 keeps the zero byte
  // after "dbf" in the comparison.
  if (!(h.Equals(0, "dbf\0", 4))) return 0;
  return accept_match(file_recovery_new, file_hint_ahn.extension);
}

void register_header_check_ahn(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x41, 0x48, 0x4E, 0x45, 0x4E, 0x42, 0x4C, 0x41, 0x54, 0x54};
  register_header_check(8, header0, sizeof(header0), header_check_ahn, stats);
}
}  // namespace

const file_hint file_hint_ahn = {"ahn", "Ahnenblatt", 2147483647, register_header_check_ahn};
