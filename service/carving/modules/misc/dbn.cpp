// DriftBox logs: a header section follows the creation line (searched past the header probe through the bounded view).

#include "FormatModule.h"
#include "ModuleBytes.h"

extern const file_hint file_hint_dbn;

namespace {
int header_check_dbn(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  if (!(h.Find("[HEADER]", 0, 505) >= 0)) return 0;
  return accept_match(file_recovery_new, file_hint_dbn.extension);
}

void register_header_check_dbn(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x46, 0x69, 0x6C, 0x65, 0x20, 0x63, 0x72, 0x65,
                                          0x61, 0x74, 0x65, 0x64, 0x20, 0x6F, 0x6E, 0x20};
  register_header_check(0, header0, sizeof(header0), header_check_dbn, stats);
}
}  // namespace

const file_hint file_hint_dbn = {"dbn", "DriftBox", 2147483647, register_header_check_dbn};
