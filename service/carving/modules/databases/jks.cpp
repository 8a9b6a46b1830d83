// Java key stores: a non-zero entry count.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises a key store by its 8-byte signature plus a non-zero count right behind it, and sets a
// lower size bound.
extern const file_hint file_hint_jks;

namespace {
int header_check_jks(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Only zero is refused, so the byte order of the read does not affect the outcome.
  if (!(h.Le32(8) != 0)) return 0;
  accept_match(file_recovery_new, file_hint_jks.extension);
  file_recovery_new->min_size = 26;
  return 1;
}

void register_header_check_jks(file_stats_entry* stats) {
  static const unsigned char header0[] = {0xFE, 0xED, 0xFE, 0xED, 0x00, 0x00, 0x00, 0x02};
  register_header_check(0, header0, sizeof(header0), header_check_jks, stats);
}
}  // namespace

const file_hint file_hint_jks = {"jks", "Java Keystore", 2147483647, register_header_check_jks};
