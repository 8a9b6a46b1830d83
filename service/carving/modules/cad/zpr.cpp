// ZBrush projects.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Projects need two marks: a 12-byte signature at offset 0 and the letters "RPZ" at 76.
extern const file_hint file_hint_zpr;

namespace {
int header_check_zpr(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // The second mark lies far past the signature, so a file that merely begins with the same text
  // is rejected here.
  if (!h.Equals(76, "RPZ")) return 0;
  return accept_match(file_recovery_new, file_hint_zpr.extension);
}

void register_header_check_zpr(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x5A, 0x42, 0x72, 0x75, 0x73, 0x68, 0x20, 0x46, 0x69, 0x6C, 0x65, 0x2E};
  register_header_check(0, header0, sizeof(header0), header_check_zpr, stats);
}
}  // namespace

const file_hint file_hint_zpr = {"zpr", "ZBrush", 2147483647, register_header_check_zpr};
