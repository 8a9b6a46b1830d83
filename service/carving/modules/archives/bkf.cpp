// Windows backup sets: the tape header block.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Weighs four header fields together, as the four-letter signature could also turn up in ordinary
// text.
extern const file_hint file_hint_bkf;

namespace {
int header_check_bkf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // Zeros read past a short probe would satisfy the first three tests; the last one needs real
  // bytes at 8 and 9. The furthest byte read, 48, lies within the minimum size of 52.
  if (!(header.Zero(20, 8) && header.Le32(36) == 0 && header.U8(48) <= 2 && header.Le16(8) >= 52)) return 0;
  accept_match(file_recovery_new, file_hint_bkf.extension);
  file_recovery_new->min_size = 52;
  return 1;
}

void register_header_check_bkf(file_stats_entry* stats) {
  static const unsigned char bkf_header[] = {'T', 'A', 'P', 'E'};
  register_header_check(0, bkf_header, sizeof(bkf_header), header_check_bkf, stats);
}
}  // namespace

const file_hint file_hint_bkf = {"bkf", "MS Backup file", 18446744073709551615ULL, register_header_check_bkf};
