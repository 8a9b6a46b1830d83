// WinSpec bitmap image: its signature lies beyond the bytes a header check is given, so the check, which
// reads it through the bounded view, never accepts.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_spe;

namespace {
const unsigned char spe_header[] = {0x67, 0x45, 0x23, 0x01};
constexpr unsigned int kSpeOffset = 2996;

int header_check_spe(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  if (!ModuleBytes(buffer, buffer_size).Equals(kSpeOffset, spe_header, sizeof(spe_header))) return 0;
  accept_match(file_recovery_new, file_hint_spe.extension);
  return 1;
}

void register_header_check_spe(file_stats_entry* stats) {
  register_header_check(kSpeOffset, spe_header, sizeof(spe_header), header_check_spe, stats);
}
}  // namespace

const file_hint file_hint_spe = {"spe", "WinSpec bitmap image", 2147483647, register_header_check_spe};
