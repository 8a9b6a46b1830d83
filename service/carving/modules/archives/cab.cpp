// Cabinet archives: the header holds the cabinet size.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Checks the cabinet's version and recorded size, then hands that size to the shared size check
// through expected_size.
extern const file_hint file_hint_cab;

namespace {
int header_check_cab(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // The bytes 03 01 at 24 are minor version 3 and major version 1. The fixed part of the header
  // alone takes 36 bytes, so a smaller recorded size can't be real.
  if (!(header.Le16(24) == 0x0103 && header.Le32(8) >= 36)) return 0;
  accept_match(file_recovery_new, file_hint_cab.extension);
  file_recovery_new->expected_size = header.Le32(8);
  file_recovery_new->data_check = data_check_size;
  return 1;
}

void register_header_check_cab(file_stats_entry* stats) {
  static const unsigned char cab_header[] = {'M', 'S', 'C', 'F'};
  register_header_check(0, cab_header, sizeof(cab_header), header_check_cab, stats);
}
}  // namespace

const file_hint file_hint_cab = {"cab", "Microsoft Cabinet archive", 2147483647, register_header_check_cab};
