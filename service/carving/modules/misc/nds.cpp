// Nintendo DS ROM images: the logo checksum, and not a Japanese demo code.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Accepts a ROM image on six bytes at offset 192, unless the code at offset 12 is the excluded
// one.
extern const file_hint file_hint_nds;

namespace {
int header_check_nds(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                     file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  if (!(!h.Equals(12, "NTRJ"))) return 0;
  accept_match(file_recovery_new, file_hint_nds.extension);
  // No size is computed; the floor of 384 bytes lies well past the signature, which ends at 197.
  file_recovery_new->min_size = 384;
  return 1;
}

void register_header_check_nds(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x24, 0xFF, 0xAE, 0x51, 0x69, 0x9A};
  register_header_check(192, header0, sizeof(header0), header_check_nds, stats);
}
}  // namespace

const file_hint file_hint_nds = {"nds", "Nintendo DS Game ROM Image", 2147483647, register_header_check_nds};
