// Affinity Designer documents: the smallest size a document can have stands at 32.

#include "FormatModule.h"
#include "ModuleBytes.h"

// Documents need both the four signature bytes at offset 0 and the tag "nsrP" at offset 8; the
// header then supplies their minimum size.
extern const file_hint file_hint_afdesign;

namespace {
int header_check_afdesign(const unsigned char* buffer, unsigned int buffer_size, const file_recovery*,
                          file_recovery* file_recovery_new) {
  const ModuleBytes h(buffer, buffer_size);
  if (!h.Equals(8, "nsrP")) return 0;
  accept_match(file_recovery_new, file_hint_afdesign.extension);
  // Bytes 32 to 39 are read least significant first, so 00 10 and six zeros give 4096.
  file_recovery_new->min_size = h.Le64(32);
  return 1;
}

void register_header_check_afdesign(file_stats_entry* stats) {
  static const unsigned char header0[] = {0x00, 0xFF, 0x4B, 0x41};
  register_header_check(0, header0, sizeof(header0), header_check_afdesign, stats);
}
}  // namespace

const file_hint file_hint_afdesign = {"afdesign", "afdesign", 2147483647, register_header_check_afdesign};
