// Oracle export dumps: the version digit follows the magic.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Recognizes Oracle export dumps by an eleven-byte signature and one character after it.
extern const file_hint file_hint_dmp;

namespace {
int header_check_dmp(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Byte 11 is the first one past the signature. Only this digit is tested, so a two-digit version
  // such as 10 passes by its 1.
  if (!(h.U8(11) >= '0' && h.U8(11) <= '9')) return 0;
  return accept_match(file_recovery_new, file_hint_dmp.extension);
}

void register_header_check_dmp(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x03, 0x00, 0x01, 0x45, 0x58, 0x50, 0x4F, 0x52, 0x54, 0x3A, 0x56};
  register_header_check(0, header0, sizeof(header0), header_check_dmp, stats);
}
}  // namespace

const file_hint file_hint_dmp = {"dmp", "Oracle Dump (export)", 2147483647, register_header_check_dmp};
