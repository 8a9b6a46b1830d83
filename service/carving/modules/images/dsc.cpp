// Nikon dsc: its signature lies beyond the bytes a header check is given, so the check, which
// reads it through the bounded view, never accepts.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_dsc;

namespace {
const unsigned char dsc_header[] = {'M', 'L', 'T'};
constexpr unsigned int kDscOffset = 588;

int header_check_dsc(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  if (!ModuleBytes(buffer, buffer_size).Equals(kDscOffset, dsc_header, sizeof(dsc_header))) return 0;
  accept_match(file_recovery_new, file_hint_dsc.extension);
  return 1;
}

void register_header_check_dsc(file_stats_entry* stats) {
  register_header_check(kDscOffset, dsc_header, sizeof(dsc_header), header_check_dsc, stats);
}
}  // namespace

const file_hint file_hint_dsc = {"dsc", "Nikon dsc", 1048576, register_header_check_dsc};
