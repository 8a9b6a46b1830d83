// Personal Ancestral File databases.

#include "FormatModule.h"

// Recognises a database by an 11-byte signature at offset 0 and accepts on that alone.
extern const file_hint file_hint_paf;

namespace {
int header_check_paf(const unsigned char*, unsigned int, const file_recovery*, file_recovery* file_recovery_new) {
  return accept_match(file_recovery_new, file_hint_paf.extension);
}

void register_header_check_paf(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x35, 0x30, 0x30, 0x00, 0x35, 0x30, 0x30, 0x00, 0x50, 0x41, 0x46};
  // sizeof counts the zero bytes inside the signature, where a string length would stop at the
  // first.
  register_header_check(0, header0, sizeof(header0), header_check_paf, stats);
}
}  // namespace

const file_hint file_hint_paf = {"paf", "Personal Ancestral File", 2147483647, register_header_check_paf};
