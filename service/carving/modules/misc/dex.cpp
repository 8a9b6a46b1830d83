// Dalvik executables: the header size and the file size.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises Dalvik executables by signature, a three-digit version ending in a zero byte, and two
// sizes that must agree.
extern const file_hint file_hint_dex;

namespace {
int header_check_dex(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // The header size at 36 occupies bytes up to 39, so it must be at least 40, and the file at 32
  // must be larger still.
  if (!(h.U8(4) >= '0' && h.U8(4) <= '9' && h.U8(5) >= '0' && h.U8(5) <= '9' && h.U8(6) >= '0' && h.U8(6) <= '9' &&
        h.U8(7) == 0 && h.Le32(36) > 39 && h.Le32(36) < h.Le32(32)))
    return 0;
  const uint64_t size = h.Le32(32);
  return accept_sized(file_recovery_new, file_hint_dex.extension, size);
}

void register_header_check_dex(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x64, 0x65, 0x78, 0x0A};
  register_header_check(0, header0, sizeof(header0), header_check_dex, stats);
}
}  // namespace

const file_hint file_hint_dex = {"dex", "Dalvik", 2147483647, register_header_check_dex};
