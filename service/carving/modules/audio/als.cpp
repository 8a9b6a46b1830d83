// Ableton Live sets: the document tag follows the signature.

#include "FormatModule.h"
#include "ModuleBytes.h"

// The five-byte signature is confirmed by a tag further in, and both must be present for a match.
extern const file_hint file_hint_als;

namespace {
int header_check_als(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes header(buffer, buffer_size);
  // Byte 11 holds 12, the number of letters in the tag right after it. Bytes 5 to 10 are not
  // compared.
  if (!(header.U8(11) == 0x0C && header.Equals(12, "LiveDocument"))) return 0;
  accept_match(file_recovery_new, file_hint_als.extension);
  return 1;
}

void register_header_check_als(file_stats_entry* stats) {
  static const unsigned char als_header[] = {0xAB, 0x1E, 0x56, 0x78, 0x03};
  register_header_check(0, als_header, sizeof(als_header), header_check_als, stats);
}
}  // namespace

const file_hint file_hint_als = {"als", "Ableton Live Sets", 104857600, register_header_check_als};
