// Windows Media Center recordings: the file's length in 4096-byte sectors stands at 92. The
// header's GUID repeats in the first sectors of a recording.

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_wtv;

namespace {
int header_check_wtv(const unsigned char* buffer, unsigned int buffer_size, const file_recovery* current,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  const uint32_t sectors = h.Le32(92);
  if (sectors == 0) return 0;
  if (is_match_of(current, file_hint_wtv) && current->file_size <= 0x3000) return 0;
  return accept_sized(file_recovery_new, file_hint_wtv.extension, uint64_t{sectors} * 4096);
}

void register_header_check_wtv(file_stats_entry* stats) {
  static const unsigned char header0[] = {0xB7, 0xD8, 0x00, 0x20, 0x37, 0x49, 0xDA, 0x11,
                                          0xA6, 0x4E, 0x00, 0x07, 0xE9, 0x5E, 0xAD, 0x8D};
  register_header_check(0, header0, sizeof(header0), header_check_wtv, stats);
}
}  // namespace

const file_hint file_hint_wtv = {"wtv", "Windows Media Center TV", 2147483647, register_header_check_wtv};
