// Windows Live Messenger logs.

#include "FormatModule.h"

// Recognises a log by a 6-byte signature at offset 0 and nothing else.
extern const file_hint file_hint_sqm;

namespace {
int header_check_sqm(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_sqm.extension);
}

void register_header_check_sqm(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x4D, 0x53, 0x51, 0x4D, 0x78, 0x00};
  register_header_check(0, header0, sizeof(header0), header_check_sqm, stats);
}
}  // namespace

// The limit of 100 MiB matters because the check takes no size from the header.
const file_hint file_hint_sqm = {"sqm", "Windows Live Messenger Log File", 104857600, register_header_check_sqm};
