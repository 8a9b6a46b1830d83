// VirtualDJ databases: the signature alone.

#include "FormatModule.h"

// Accepts databases on a twelve-byte signature alone: the header check ignores the buffer, rejects
// nothing and sets no size.
extern const file_hint file_hint_vdj;

namespace {
int header_check_vdj(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  accept_match(file_recovery_new, file_hint_vdj.extension);
  return 1;
}

void register_header_check_vdj(file_stats_entry* stats) {
  // The zero bytes count too: a file that differs in any of them is not matched.
  static const unsigned char vdj_header[] = {'V', 'D', 'J', 0x00, 0x00, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00};
  register_header_check(0, vdj_header, sizeof(vdj_header), header_check_vdj, stats);
}
}  // namespace

const file_hint file_hint_vdj = {"vdj", "VirtualDJ", 2147483647, register_header_check_vdj};
