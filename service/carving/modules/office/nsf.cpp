// Lotus Notes database.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Two tests at different places confirm a database: the six signature bytes at offset 0, then the
// byte pair 0x25, 0x85 at 16 and 17. Bytes 6 to 15 between them are not compared, and no size is
// set.
extern const file_hint file_hint_nsf;

namespace {
int header_check_nsf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  if (header.U8(16) != 0x25 || header.U8(17) != 0x85) return 0;
  return accept_match(file_recovery_new, file_hint_nsf.extension);
}

void register_header_check_nsf(file_stats_entry* stats) {
  static const unsigned char nsf_header[] = {0x1A, 0x00, 0x00, 0x04, 0x00, 0x00};
  register_header_check(0, nsf_header, sizeof(nsf_header), header_check_nsf, stats);
}
}  // namespace

const file_hint file_hint_nsf = {"nsf", "Lotus Notes", 2147483647, register_header_check_nsf};
