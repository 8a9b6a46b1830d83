// RoboForm pass cards.

#include "FormatModule.h"

// Recognises a pass card by a 10-byte signature at offset 0.
extern const file_hint file_hint_rfp;

namespace {
int header_check_rfp(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  // The signature has already decided the match, so the buffer goes unused and no size is set
  // here.
  return accept_match(file_recovery_new, file_hint_rfp.extension);
}

void register_header_check_rfp(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x55, 0x52, 0x4C, 0x33, 0x3A, 0x76, 0x65, 0x72, 0x33, 0x3A};
  register_header_check(0, header0, sizeof(header0), header_check_rfp, stats);
}
}  // namespace

const file_hint file_hint_rfp = {"rfp", "RoboForm", 2147483647, register_header_check_rfp};
