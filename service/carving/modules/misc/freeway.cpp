// Freeway 5 Pro documents.

#include "FormatModule.h"

// Accepts a document on sixteen signature bytes at offset 16 alone, without looking at the buffer
// again.
extern const file_hint file_hint_freeway;

namespace {
int header_check_freeway(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_freeway.extension);
}

void register_header_check_freeway(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x13, 0x46, 0x72, 0x65, 0x65, 0x77, 0x61, 0x79,
                                          0x20, 0x35, 0x20, 0x50, 0x72, 0x6F, 0x20, 0x35};
  // The signature covers bytes 16 to 31; bytes 0 to 15 are not compared, so their content cannot
  // affect a match.
  register_header_check(16, header0, sizeof(header0), header_check_freeway, stats);
}
}  // namespace

const file_hint file_hint_freeway = {"freeway", "Freeway 5 Pro", 2147483647, register_header_check_freeway};
