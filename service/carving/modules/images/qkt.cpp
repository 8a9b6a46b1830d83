// Apple QuickTake 100: recognised by its signature alone, without a size.

#include "FormatModule.h"

// Registers an eight-byte signature at offset 0 for QuickTake pictures. header_check_qkt ignores
// the buffer it is handed, so the signature is the whole test, and it sets no size or data check
// itself.
extern const file_hint file_hint_qkt;

namespace {
int header_check_qkt(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_qkt.extension);
}

void register_header_check_qkt(file_stats_entry* stats) {
  static const unsigned char qkt_header[] = {'q', 'k', 't', 'k', 0x00, 0x00, 0x00, 0x08};
  register_header_check(0, qkt_header, sizeof(qkt_header), header_check_qkt, stats);
}
}  // namespace

const file_hint file_hint_qkt = {"qkt", "Apple QuickTake 100", 1073741824, register_header_check_qkt};
