// Impulse Tracker modules.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts modules that start with "IMPM" and have four zero bytes at 58, and sets no size.
extern const file_hint file_hint_it;

namespace {
int header_check_it(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                    file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // The four-letter signature is short, so this field gives a second test before the match is
  // accepted.
  if (!(header.Le32(58) == 0)) return 0;
  accept_match(file_recovery_new, file_hint_it.extension);
  return 1;
}

void register_header_check_it(file_stats_entry* stats) {
  static const unsigned char it_header[] = {'I', 'M', 'P', 'M'};
  register_header_check(0, it_header, sizeof(it_header), header_check_it, stats);
}
}  // namespace

const file_hint file_hint_it = {"it", "Impulse Tracker", 2147483647, register_header_check_it};
