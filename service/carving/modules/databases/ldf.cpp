// SQL Server log files: the first page's type byte says log.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises a log file by a 4-byte signature, then by fixed values further into the first page.
extern const file_hint file_hint_ldf;

namespace {
int header_check_ldf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Four signature bytes are weak evidence, so offsets 8 to 27 must match as well: zeros except
  // for 2 at 22 and 63 at 24. Bytes 4 to 7 are left unchecked.
  if (!(h.Zero(8, 14) && h.U8(22) == 2 && h.U8(23) == 0 && h.U8(24) == 63 && h.Zero(25, 3))) return 0;
  return accept_match(file_recovery_new, file_hint_ldf.extension);
}

void register_header_check_ldf(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x01, 0x0F, 0x00, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_ldf, stats);
}
}  // namespace

const file_hint file_hint_ldf = {"ldf", "Microsoft SQL Server Log Data File", 2147483647, register_header_check_ldf};
