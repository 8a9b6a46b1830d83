// Famicom disk images: sides of 65500 bytes after a 16-byte header.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Matches a four-byte signature at offset 0, then works out the image's size from the count in
// byte 4.
extern const file_hint file_hint_fds;

namespace {
int header_check_fds(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // The count is widened to 64 bits before multiplying: 2 sides give 2 * 65500 + 16 = 131016. A
  // count of 0 gives 16, which still meets the minimum set below.
  const uint64_t size = uint64_t{h.U8(4)} * 65500 + 16;
  accept_sized(file_recovery_new, file_hint_fds.extension, size);
  file_recovery_new->min_size = 16;
  return 1;
}

void register_header_check_fds(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x46, 0x44, 0x53, 0x1A};
  register_header_check(0, header0, sizeof(header0), header_check_fds, stats);
}
}  // namespace

const file_hint file_hint_fds = {"fds", "fwNES Disk Image (with header)", 2147483647, register_header_check_fds};
