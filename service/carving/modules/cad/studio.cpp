// Silhouette Studio cutting documents: the length of the data after the 77-byte header stands at 14.

#include "FormatModule.h"
#include "ModuleBytes.h"

// After a 13-byte signature the check takes the data length from the header and turns it into the
// size of the whole file.
extern const file_hint file_hint_studio;

namespace {
int header_check_studio(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                        file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Widened to 64 bits before the addition, so even the largest length cannot wrap. A length of
  // 1000 gives 1077.
  accept_sized(file_recovery_new, file_hint_studio.extension, uint64_t{h.Le32(14)} + 77);
  file_recovery_new->min_size = 65;
  return 1;
}

void register_header_check_studio(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x73, 0x69, 0x6C, 0x68, 0x6F, 0x75, 0x65, 0x74, 0x74, 0x65, 0x30, 0x34, 0x3B};
  register_header_check(0, header0, sizeof(header0), header_check_studio, stats);
}
}  // namespace

const file_hint file_hint_studio = {"studio", "Silhouette Cameo cutting machine", 2147483647,
                                    register_header_check_studio};
