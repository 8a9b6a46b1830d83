// NJStar document.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Backs up a short signature with a second test: the four bytes at offset 0 select the candidate,
// then the check wants "NJStar" at bytes 6 to 11. Bytes 4 and 5 are not compared.
extern const file_hint file_hint_njx;

namespace {
int header_check_njx(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  if (!ModuleBytes(buffer, buffer_size).Equals(6, "NJStar")) return 0;
  return accept_match(file_recovery_new, file_hint_njx.extension);
}

void register_header_check_njx(file_stats_entry* stats) {
  static const unsigned char njx_header[] = {0x04, 'N', 'j', 0x0F};
  register_header_check(0, njx_header, sizeof(njx_header), header_check_njx, stats);
}
}  // namespace

const file_hint file_hint_njx = {"njx", "NJStar Document", 2147483647, register_header_check_njx};
