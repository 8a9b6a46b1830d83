// Presto: its signature lies beyond the bytes a header check is given, so the check, which
// reads it through the bounded view, never accepts.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_pzh;

namespace {
const unsigned char pzh_header[] = {0x00, 0x00, 0x01, 0x38, 0x2E, 0x30, 0x00, 0x02, 0x05, 0x03};
constexpr unsigned int kPzhOffset = 2500;

int header_check_pzh(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  if (!ModuleBytes(buffer, buffer_size).Equals(kPzhOffset, pzh_header, sizeof(pzh_header))) return 0;
  accept_match(file_recovery_new, file_hint_pzh.extension);
  file_recovery_new->min_size = 2510;
  return 1;
}

void register_header_check_pzh(file_stats_entry* stats) {
  register_header_check(kPzhOffset, pzh_header, sizeof(pzh_header), header_check_pzh, stats);
}
}  // namespace

const file_hint file_hint_pzh = {"pzh", "Presto", 2147483647, register_header_check_pzh};
