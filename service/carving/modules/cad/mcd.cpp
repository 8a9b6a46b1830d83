// VectorWorks drawings.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Drawings carry an 11-byte signature at offset 14, and the check also wants the file to begin
// with two zero bytes.
extern const file_hint file_hint_mcd;

namespace {
int header_check_mcd(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  // Bytes 0 and 1 lie before the signature, so registration has not tested them.
  if (!h.Zero(0, 2)) return 0;
  return accept_match(file_recovery_new, file_hint_mcd.extension);
}

void register_header_check_mcd(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x56, 0x65, 0x63, 0x74, 0x6F, 0x72, 0x57, 0x6F, 0x72, 0x6B, 0x73};
  register_header_check(14, header0, sizeof(header0), header_check_mcd, stats);
}
}  // namespace

const file_hint file_hint_mcd = {"mcd", "VectorWorks", 2147483647, register_header_check_mcd};
