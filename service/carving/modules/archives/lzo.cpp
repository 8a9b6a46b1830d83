// lzop archives: the signature alone.

#include "FormatModule.h"

// Nine bytes at offset 0 decide the match; the check behind them reads nothing and just accepts
// with this format's extension.
extern const file_hint file_hint_lzo;

namespace {
int header_check_lzo(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_lzo.extension);
}

void register_header_check_lzo(file_stats_entry* stats) {
  static const unsigned char lzo_header[] = {0x89, 'L', 'Z', 'O', 0x00, 0x0D, 0x0A, 0x1A, 0x0A};
  // The signature holds a zero byte, so its length comes from sizeof.
  register_header_check(0, lzo_header, sizeof(lzo_header), header_check_lzo, stats);
}
}  // namespace

const file_hint file_hint_lzo = {"lzo", "lzo archive", 2147483647, register_header_check_lzo};
