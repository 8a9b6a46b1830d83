// MYOB files: the marker lies beyond a header probe, so through the bounded view the check never accepts.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_myo;

namespace {
int header_check_myo(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  if (!(h.Equals(2510, "FC!DEF"))) return 0;
  return accept_match(file_recovery_new, file_hint_myo.extension);
}

void register_header_check_myo(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x46, 0x43, 0x21, 0x44, 0x45, 0x46};
  register_header_check(2510, header0, sizeof(header0), header_check_myo, stats);
}
}  // namespace

const file_hint file_hint_myo = {"myo", "Mind Your Own Business", 2147483647, register_header_check_myo};
