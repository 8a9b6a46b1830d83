// Pro Tools sessions: byte 18 tells the older ptf from the ptx of Pro Tools 10 on.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognises two generations of sessions with one signature, gives each its own extension and sets
// no size.
extern const file_hint file_hint_ptf;

namespace {
int header_check_ptf(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // The signature fills bytes 0 to 17, so this is the first byte after it; values other than 1 and
  // 5 are refused.
  switch (header.U8(18)) {
    case 1:
      return accept_match(file_recovery_new, "ptf");
    case 5:
      // The newer kind must also spell "Pro Tools" from byte 45: eight letters to byte 52, then
      // the 's' at 53.
      if (!header.Equals(45, "Pro Tool") || header.U8(53) != 's') return 0;
      return accept_match(file_recovery_new, "ptx");
    default:
      return 0;
  }
}

void register_header_check_ptf(file_stats_entry* stats) {
  static const unsigned char ptf_header[] = {0x03, '0', '0', '1', '0', '1', '1', '1', '1',
                                             '0',  '0', '1', '0', '1', '0', '1', '1', 0x00};
  register_header_check(0, ptf_header, sizeof(ptf_header), header_check_ptf, stats);
}
}  // namespace

const file_hint file_hint_ptf = {"ptf", "Pro Tools session File", 2147483647, register_header_check_ptf};
