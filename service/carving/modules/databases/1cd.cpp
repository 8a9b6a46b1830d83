// 1C:Enterprise 8 databases: pages of 4096 bytes, counted in the header (in 64 bits, so large files do not wrap).

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_1cd;

namespace {
int header_check_1cd(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  if (!(h.Le32(12) != 0)) return 0;
  const uint64_t size = uint64_t{h.Le32(12)} * 4096;
  return accept_sized(file_recovery_new, file_hint_1cd.extension, size);
}

void register_header_check_1cd(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x31, 0x43, 0x44, 0x42, 0x4D, 0x53, 0x56, 0x38, 0x08};
  register_header_check(0, header0, sizeof(header0), header_check_1cd, stats);
}
}  // namespace

const file_hint file_hint_1cd = {"1cd", "Russian Finance 1C:Enterprise 8", 2147483647, register_header_check_1cd};
