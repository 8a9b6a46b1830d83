// PostgreSQL custom-format dumps: a small major version.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises a dump by a 5-byte signature and a range test on one later byte; matches get the
// extension "dump".
extern const file_hint file_hint_pgdump;

namespace {
int header_check_pgdump(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                        file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Both ends count: 1 and 32 pass, 0 and 33 fail. Bytes 5 to 7 are not looked at.
  if (!(h.U8(8) >= 1 && h.U8(8) <= 32)) return 0;
  return accept_match(file_recovery_new, file_hint_pgdump.extension);
}

void register_header_check_pgdump(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x50, 0x47, 0x44, 0x4D, 0x50};
  register_header_check(0, header0, sizeof(header0), header_check_pgdump, stats);
}
}  // namespace

const file_hint file_hint_pgdump = {"dump", "Postgresql Binary Dump", 2147483647, register_header_check_pgdump};
