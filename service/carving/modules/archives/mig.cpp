// Windows migration stores.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Two signatures must agree: the registered eight bytes at offset 0 bring a block here, and the
// check accepts it if a second mark stands further in.
extern const file_hint file_hint_mig;

namespace {
int header_check_mig(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // The mark fills bytes 52 to 55; without it the new file's record stays untouched.
  if (!(header.Equals(52, "MRTS"))) return 0;
  accept_match(file_recovery_new, file_hint_mig.extension);
  return 1;
}

void register_header_check_mig(file_stats_entry* stats) {
  static const unsigned char mig_header[] = {'1', 'g', 'i', 'M', 0x02, 0x00, 0x00, 0x00};
  register_header_check(0, mig_header, sizeof(mig_header), header_check_mig, stats);
}
}  // namespace

const file_hint file_hint_mig = {"mig", "Windows Migration Backup", 2147483647, register_header_check_mig};
