// InnoDB tablespaces: the marker lies beyond a header probe, so through the bounded view the check never accepts.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_ibd;

namespace {
int header_check_ibd(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  if (!(h.Equals(49251, "infimum"))) return 0;
  return accept_match(file_recovery_new, file_hint_ibd.extension);
}

void register_header_check_ibd(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x69, 0x6E, 0x66, 0x69, 0x6D, 0x75, 0x6D};
  register_header_check(49251, header0, sizeof(header0), header_check_ibd, stats);
}
}  // namespace

const file_hint file_hint_ibd = {"ibd", "InnoDB database file", 2147483647, register_header_check_ibd};
